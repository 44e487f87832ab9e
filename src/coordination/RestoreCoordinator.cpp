#include "coordination/RestoreCoordinator.h"

#include "coordination/NotificationService.h"
#include "coordination/RunEnding.h"
#include "coordination/RunPhaseGroups.h"
#include "coordination/SnapshotsInUse.h"
#include "engine/restore/RestoreService.h"
#include "engine/restore/RestoreTransfer.h"
#include "engine/rsync/RunLogSink.h"
#include "engine/run/LogPath.h"
#include "model/ConfigurationStore.h"
#include "model/EffectiveValues.h"
#include "model/HistoryRepository.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <numeric>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The mode of the backup restored from; a job or destination deleted meanwhile leaves incremental.
BackupMode backupMode(const ConfigurationStore& store, const RestoreRequest& request)
{
    const std::optional<BackupJob> job = store.job(request.jobID);
    if (!job)
        return BackupMode::incremental;
    const BackupDestination* destination = job->destination(request.destinationID);
    return destination ? effectiveMode(*job, *destination) : BackupMode::incremental;
}

// The folder a restore writes into.
QString targetOf(const RestoreRequest& request)
{
    return request.useOriginalLocations ? request.sourcePath : request.targetBase;
}

// The files each item of the plan writes, counted on a worker before the first item starts, so that the
// restore's figures are the whole restore's from its start: a share that stalls must not hold the main
// thread. None for an item the lane did not count.
QCoro::Task<std::vector<qint64>> countFiles(RestorePlan plan, VolumeLane& lane)
{
    QFuture<VolumeAnswer<std::vector<qint64>>> counting = lane.run(
        { plan.request.rootPath, targetOf(plan.request) },
        [plan] {
            std::vector<qint64> counts;
            for (const RestoreItem& item : plan.items)
                counts.push_back(RestoreService::filesToWrite(item, plan.request.overwriteExisting));
            return counts;
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::vector<qint64>> counted = co_await counting;
    co_return counted.value_or(std::vector<qint64>(plan.items.size(), 0));
}

// Once a restore has started it raises no issue, so the words of a failure's issue stay empty: its failure
// is told on its card and in its row.
const RunEnding::Words restoreWords { QStringLiteral("Restore complete"), {}, {}, {},
    QStringLiteral("Restore cancelled by the user."), QStringLiteral("Restore cancelled"),
    QStringLiteral("Restore cancelled by the user."), QStringLiteral("Restore cancelled") };

} // namespace

RestoreCoordinator::RestoreCoordinator(ConfigurationStore& store, HistoryRepository& history,
    NotificationService& notifications, std::shared_ptr<SnapshotsInUse> inUse, Clock& clock, VolumeLane& lane,
    QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_history(history)
    , m_notifications(notifications)
    , m_inUse(std::move(inUse))
    , m_clock(clock)
    , m_lane(lane)
{
}

RestoreCoordinator::~RestoreCoordinator()
{
    m_inUse->release(m_reading);
    if (m_ticket)
        m_ticket->cancelled = true;
    if (m_transfer)
        m_transfer->cancel();
}

QCoro::Task<RestoreCheck> RestoreCoordinator::restoreRequiredConfirmation(RestoreRequest request)
{
    const QPointer<RestoreCoordinator> self(this);
    auto planning = plan(std::move(request));
    const std::expected<RestorePlan, PreflightFailure> planned = co_await planning;
    // A request that cannot be planned raises its problem when the restore is started.
    if (!self || !planned)
        co_return RestoreCheck {};
    auto scanning = RestoreService::scanConflicts(*planned, m_lane);
    co_return co_await scanning;
}

void RestoreCoordinator::performRestore(const RestoreRequest& request)
{
    if (m_shutDown)
        return;
    if (m_restore && isLive(m_restore->progress.phase)) {
        Q_EMIT issueRaised(CoordinatorIssue::restoreRunning());
        return;
    }
    RestoreProgressState state;
    state.progress.phase = RunPhase::preparing;
    state.progress.message = QStringLiteral("Preparing restore");
    state.progress.startedAt = m_clock.now();
    state.target = targetOf(request);
    m_restore = state;
    auto ticket = std::make_shared<Ticket>();
    m_ticket = ticket;
    // The watch writes into the restore shown, while it is this one's.
    m_watch = std::make_unique<RunWatch>(
        m_lane, request.rootPath, state.target,
        [this, ticket]() -> RunProgress* {
            return m_restore && ticket == m_ticket ? &m_restore->progress : nullptr;
        },
        [this] { Q_EMIT restoreChanged(); });
    Q_EMIT restoreChanged();
    // Planned from the event loop, after the caller has seen the restore preparing.
    QMetaObject::invokeMethod(
        this,
        [this, request, ticket] {
            // The task runs on by itself; the ticket is how cancelRestore() reaches it.
            QCoro::Task<> started = planAndExecute(request, ticket);
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::expected<RestorePlan, PreflightFailure>> RestoreCoordinator::plan(
    RestoreRequest request) const
{
    // Planning asks the backup's folder and the target whether they exist: a share that stops answering
    // holds the worker, never the windows.
    QFuture<VolumeAnswer<std::expected<RestorePlan, PreflightFailure>>> planning = m_lane.run(
        { request.rootPath, targetOf(request) },
        [request, settings = m_store.config().settings] {
            return RestoreService::makePlan(request, settings);
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<RestorePlan, PreflightFailure>> planned = co_await planning;
    if (!planned)
        co_return std::unexpected(
            PreflightFailure(QStringLiteral("Not answering"), planned.error().sentence(),
                QStringLiteral("Nothing was restored."), true, QStringLiteral("network.slash")));
    co_return *planned;
}

QCoro::Task<> RestoreCoordinator::planAndExecute(RestoreRequest request, std::shared_ptr<Ticket> ticket)
{
    const QPointer<RestoreCoordinator> self(this);
    m_watch->checksBegan();
    auto planning = plan(std::move(request));
    const std::expected<RestorePlan, PreflightFailure> planned = co_await planning;
    if (!self || ticket != m_ticket)
        co_return;
    // Unplanned, the restore leaves no row: it ends as if it had never started, with its problem raised.
    // One cancelled while it was planned is recorded as cancelled by execute(), before its first item.
    if (!planned) {
        m_ticket.reset();
        m_watch.reset();
        m_restore.reset();
        Q_EMIT restoreChanged();
        Q_EMIT issueRaised(CoordinatorIssue::from(planned.error()));
        Q_EMIT restoreRecorded();
        co_return;
    }
    const BackupRunRecord record = makeRecord(*planned);
    m_history.begin(record);
    if (m_restore) {
        m_restore->itemCount = planned->items.size();
        m_restore->target = record.destinationPath;
        Q_EMIT restoreChanged();
    }
    auto executing = execute(*planned, record, std::move(ticket));
    co_await executing;
}

void RestoreCoordinator::cancelRestore()
{
    if (!m_restore || !m_ticket || !isLive(m_restore->progress.phase))
        return;
    m_ticket->cancelled = true;
    m_restore->progress.phase = RunPhase::cancelling;
    // A restore waiting on a side that does not answer cannot stop before it answers.
    const QString stopping = m_watch ? m_watch->stopping() : QString();
    if (m_restore->progress.notAnswering)
        m_restore->progress.message = stopping;
    Q_EMIT restoreChanged();
    if (m_transfer)
        m_transfer->cancel();
}

void RestoreCoordinator::clearRestore()
{
    if (!m_restore || isLive(m_restore->progress.phase))
        return;
    m_restore.reset();
    Q_EMIT restoreChanged();
}

QCoro::Task<> RestoreCoordinator::execute(
    RestorePlan plan, BackupRunRecord record, std::shared_ptr<Ticket> ticket)
{
    const QPointer<RestoreCoordinator> self(this);
    // Every item writes into the restore's one log, after a line that names it; the ending closes it.
    QFuture<QString> naming = LogPath::prepareOnWorker(QStringLiteral("restore-"));
    const QString logPath = co_await naming;
    if (!self)
        co_return;
    // Held until the ending: a run then leaves the snapshot for a later prune.
    QStringList reading;
    for (const RestoreItem& item : std::as_const(plan.items))
        reading.append(item.sourcePath);
    if (!m_inUse->hold(reading)) {
        TransferOutcome removed;
        removed.failure = QStringLiteral("A backup was removing this snapshot as the restore began, so "
                                         "nothing was restored. Choose another snapshot.");
        finish(RunEnding::failure(removed, restoreWords, record.jobName, record, record.endNow(m_clock)),
            logPath);
        co_return;
    }
    m_reading = reading;
    // The row adds up every item; the ending tells what the items before the last had to say too.
    TransferOutcome notes;
    const qint64 count = plan.items.size();
    auto counting = countFiles(plan, m_lane);
    const std::vector<qint64> files = co_await counting;
    if (!self)
        co_return;
    // What the checks found not answering answers now.
    if (m_watch && m_watch->checksEnded() && m_restore) {
        m_restore->progress.message = QStringLiteral("Preparing restore");
        Q_EMIT restoreChanged();
    }
    const qint64 allFiles = std::accumulate(files.cbegin(), files.cend(), qint64(0));
    qint64 filesBefore = 0;
    // Folders of the person's the items kept where the backup holds a link or a file: the restore goes on
    // with the items after them, and ends saying so.
    QList<KeptFolder> kept;
    for (qint64 index = 0; index < count; ++index) {
        const RestoreItem& item = plan.items.at(index);
        if (!ticket->cancelled)
            showItem(index, item);
        // Tested after showing the item too, so a stop pressed as the item appears starts nothing.
        if (ticket->cancelled) {
            finish(RunEnding::cancelled(std::nullopt, restoreWords, record, record.endNow(m_clock)), logPath);
            co_return;
        }
        // The row leads to a log that exists.
        if (RunLogSink::writeHeading(
                logPath, QStringLiteral("Item %1 of %2: %3").arg(index + 1).arg(count).arg(item.sourcePath)))
            record.logPath = logPath;
        const auto transfer
            = std::make_shared<RestoreTransfer>(plan, item, files.at(index), logPath, m_clock, m_lane);
        m_transfer = transfer;
        const Step step { ticket, record.bytesTransferred, filesBefore, files.at(index), allFiles, index,
            count, m_restore ? m_restore->progress.message.value_or(QString()) : QString() };
        // rsync reports while it works: a silence means a side does not answer.
        if (m_watch)
            m_watch->transferBegan(false);
        // The relay lives until the item's transfer has returned and is closed before its last news is lost.
        const auto relay = TransferRelay::create(
            this, [this, step](const TransferRelay::News& news) { handle(news, step); });
        auto running = transfer->run(*relay);
        const TransferOutcome outcome = co_await running;
        if (!self)
            co_return;
        relay->close();
        if (m_watch)
            m_watch->transferEnded();
        if (outcome.cancelled || ticket->cancelled) {
            finish(RunEnding::cancelled(outcome, restoreWords, record, record.endNow(m_clock)), logPath);
            co_return;
        }
        if (outcome.failure) {
            finish(RunEnding::failure(outcome, restoreWords, record.jobName, record, record.endNow(m_clock)),
                logPath);
            co_return;
        }
        RunEnding::addAttempt(record, outcome);
        notes.warnings += outcome.warnings;
        notes.notes += outcome.notes;
        kept += transfer->keptFolders();
        filesBefore += files.at(index);
    }
    if (!kept.isEmpty()) {
        // Every item's figures are in the row already.
        TransferOutcome ending = notes;
        ending.failure = KeptFolder::told(kept, KeptFolder::Tense::was)
            + QStringLiteral(" Everything else was restored.");
        ending.cause = FailureCause::itemsNotCopied;
        finish(RunEnding::failure(ending, restoreWords, record.jobName, record, record.endNow(m_clock)),
            logPath);
        co_return;
    }
    finish(RunEnding::success(notes, restoreWords, record, record.endNow(m_clock)), logPath);
}

BackupRunRecord RestoreCoordinator::makeRecord(const RestorePlan& plan) const
{
    const RestoreRequest& request = plan.request;
    BackupRunRecord record;
    record.id = QUuid::createUuid();
    record.jobID = request.jobID;
    record.jobName = request.jobName + QStringLiteral(" restore");
    record.sourcePath = plan.items.isEmpty() ? request.rootPath : plan.items.first().sourcePath;
    record.destinationID = request.destinationID;
    record.destinationName = request.destinationName;
    record.destinationPath = request.useOriginalLocations ? request.sourcePath : request.targetBase;
    record.mode = backupMode(m_store, request);
    record.trigger = RunTrigger::restore;
    record.start(m_clock);
    return record;
}

void RestoreCoordinator::showItem(qint64 index, const RestoreItem& item)
{
    if (!m_restore)
        return;
    m_restore->itemIndex = index;
    m_restore->progress.phase = RunPhase::running;
    m_restore->progress.message = QStringLiteral("Restoring ") + QFileInfo(item.sourcePath).fileName();
    Q_EMIT restoreChanged();
}

// The figures are the whole restore's: the item's added to those of the items before it, out of every
// item's files. Each item weighs its files in the fraction (each the same when none writes a file). Events
// of a restore that has ended or been replaced change nothing, and a sample never turns a cancelling
// restore back into running.
void RestoreCoordinator::handle(const TransferRelay::News& news, const Step& step)
{
    if (!m_restore || step.ticket != m_ticket || !isLive(m_restore->progress.phase))
        return;
    RunProgress& progress = m_restore->progress;
    const bool spoke = m_watch && m_watch->heard();
    if (spoke)
        progress.message
            = progress.phase == RunPhase::cancelling ? RunWatch::stoppingText(std::nullopt) : step.message;
    if (news.name)
        progress.currentFile = *news.name;
    if (news.sample) {
        TransferProgress sample = *news.sample;
        sample.fraction = step.allFiles > 0
            ? (double(step.filesBefore) + sample.fraction * double(step.itemFiles)) / double(step.allFiles)
            : (sample.fraction + double(step.index)) / double(std::max<qint64>(step.itemCount, 1));
        sample.bytesTransferred += step.bytesBefore;
        sample.filesDone = step.filesBefore + sample.filesDone.value_or(0);
        sample.filesTotal = step.allFiles;
        TransferRelay::showSample(sample, progress);
    }
    if (spoke || news.name || news.sample)
        Q_EMIT restoreChanged();
}

// The row, the masking of what it tells and the final phase and message are the ending's; a restore
// writes no destination's status and raises no issue. What the row and the card tell of the ending closes
// the log, which the row then leads to: the transfer's own lines do not always hold it (a folder that could
// not be made, a backup that went away, a cancel).
void RestoreCoordinator::finish(RunEnding ending, const QString& logPath)
{
    if (ending.record.errorSummary && RunLogSink::writeHeading(logPath, *ending.record.errorSummary))
        ending.record.logPath = logPath;
    m_inUse->release(m_reading);
    m_reading.clear();
    m_transfer.reset();
    m_ticket.reset();
    m_watch.reset();
    m_history.update(ending.record);
    if (m_restore) {
        m_restore->progress.phase = ending.phase;
        m_restore->progress.message = ending.message;
        if (ending.succeeded())
            m_restore->progress.fraction = 1.0;
        Q_EMIT restoreChanged();
    }
    if (ending.succeeded() && m_store.config().settings.notifySuccess)
        m_notifications.restore(ending.record.destinationPath, ending.record.filesCopied);
    Q_EMIT restoreRecorded();
}

} // namespace mv

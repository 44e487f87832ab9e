#include "coordination/BackupCoordinator.h"

#include "coordination/RunEnding.h"
#include "coordination/RunPhaseGroups.h"
#include "engine/LogPath.h"
#include "engine/RunLogSink.h"
#include "model/ConfigurationStore.h"
#include "model/EffectiveValues.h"
#include "model/HistoryRepository.h"

#include <algorithm>
#include <chrono>

#include <qcoro/qcorofuture.h>

// A started run: its attempts on its road, their transfers and its retries, up to the one ending it
// reaches. The road (RsyncRoad, DriveRoad) is all that differs between rsync and Drive.

namespace mv {

namespace {

// A timer holds at most about 24 days, so longer retry delays are waited in steps of a day.
constexpr qint64 longestStepSeconds = 86'400;
constexpr std::chrono::seconds longestStep { longestStepSeconds };

// Where a destination's folder is on this computer, for asking whether it answers: none for a server or
// Drive.
std::optional<QString> localRoot(const BackupDestination& destination)
{
    if (destination.kind == DestinationKind::local || destination.kind == DestinationKind::network)
        return destination.path;
    return std::nullopt;
}

// What a road's preparation came to, and the watch to wake once it has.
struct PreparationBox {
    std::optional<TransferRoad::Preparation> result;
    QPointer<Sleep> watch;
};

// Holds the road until its preparation has returned, however long after its run ended that is.
QCoro::Task<> prepareInto(
    std::shared_ptr<TransferRoad> road, AppSettings settings, std::shared_ptr<PreparationBox> box)
{
    auto preparing = road->prepare(std::move(settings));
    box->result = co_await preparing;
    if (box->watch)
        box->watch->wake();
}

// Whether the mark of the run's last attempt is removed, and the wait to wake once it is.
struct ReleaseBox {
    bool released = false;
    bool silent = false; // the lane found the folder not answering
    QPointer<Sleep> watch;
};

// Holds the lease until its mark is removed, however long after the run's ending that is.
QCoro::Task<> releaseInto(std::shared_ptr<FolderLease> lease, std::shared_ptr<ReleaseBox> box)
{
    auto releasing = lease->release();
    co_await releasing;
    box->released = true;
    if (box->watch)
        box->watch->wake();
}

// Whether a refresh found that another writer took over the mark the run's attempt holds.
bool isLost(const RunTicket& ticket)
{
    return ticket.lease && ticket.lease->isLost();
}

// Writes why a run's attempts could not start into a log of the run's own; none when it cannot be written.
QCoro::Task<std::optional<QString>> logOfRefusals(QStringList lines)
{
    auto naming = LogPath::prepareOnWorker(QStringLiteral("refused-"));
    const QString path = co_await naming;
    for (const QString& line : std::as_const(lines)) {
        if (!RunLogSink::writeHeading(path, line))
            co_return std::nullopt;
    }
    co_return path;
}

} // namespace

void BackupCoordinator::begin(QueuedRun item)
{
    const RunKey key { item.job.id, item.destination.id };
    putEntry(item, RunPhase::preparing, QStringLiteral("Checking folders"));
    auto ticket = std::make_shared<RunTicket>();
    ticket->confirmedMirror = item.confirmedMirror;
    ticket->prepared = item.prepared;
    // Every rsync run holds its folder against writers outside this program too, as long as it lives.
    if (item.destination.kind != DestinationKind::googleDrive)
        ticket->lease = std::make_shared<FolderLease>(m_writer, m_sightings, m_clock, m_lane,
            localRoot(item.destination), [self = QPointer<BackupCoordinator>(this), key] {
                if (self)
                    self->stopTakenOver(key);
            });
    Run& run = m_runs[key];
    run.ticket = ticket;
    run.road = TransferRoad::make(item.job, item.destination, ticket, m_drive, m_inUse, m_clock, m_lane);
    // The watch is the run's own, so it never writes into the entry once the run is gone.
    run.watch = std::make_shared<RunWatch>(
        m_lane, item.job.source.path, localRoot(item.destination),
        [this, key]() -> RunProgress* {
            const auto it = m_runs.find(key);
            return it == m_runs.end() ? nullptr : &it->entry.progress;
        },
        [this, key] {
            Q_EMIT runChanged(key);
            // A cancel that came before the checks were found waiting on a side ends the run now.
            if (const auto it = m_runs.find(key); it != m_runs.end() && it->checksWait)
                it->checksWait->wake();
        });
    // The task runs on by itself; the ticket is how the controls reach it.
    QCoro::Task<> started = execute(std::move(item), key, std::move(ticket));
}

QCoro::Task<> BackupCoordinator::execute(QueuedRun item, RunKey key, std::shared_ptr<RunTicket> ticket)
{
    const QPointer<BackupCoordinator> self(this);
    // The run's row: a retried attempt adds what it did, so the ending counts the whole run.
    BackupRunRecord record = makeRecord(item);
    m_history.begin(record);
    keepRow(key, record);
    // The road lives in this task: the entry lets go of it at the ending.
    const std::shared_ptr<TransferRoad> road = m_runs.value(key).road;
    const qint64 maxRetries = effectiveRetryLimit(item.destination, settings());
    const qint64 delay = effectiveRetryDelaySeconds(item.destination, settings());

    // The last attempt whose transfer failed; its figures are in the row already.
    std::optional<TransferOutcome> lastFailed;
    // Why attempts could not start before the run had a log: the log opens with them.
    QStringList untold;

    for (qint64 round = 0;; ++round) {
        if (ticket->cancelled) {
            finishCancelled(std::nullopt, *road, item, key, record);
            co_return;
        }
        const QString heading = QStringLiteral("Attempt %1 of %2").arg(round + 1).arg(maxRetries + 1);
        auto attempting = attempt(item, key, record, ticket, road, untold + QStringList { heading });
        const Attempt result = co_await attempting;
        if (!self || ticket->abandoned)
            co_return;
        // The folder is let go of between attempts: a retry's wait writes nothing.
        auto lettingGo = letGoOfFolder(ticket, localRoot(item.destination));
        co_await lettingGo;
        if (!self || ticket->abandoned)
            co_return;
        if (result.end != Attempt::End::refused)
            untold.clear();
        switch (result.end) {
        case Attempt::End::runOver:
            co_return;
        case Attempt::End::cancelled:
            finishCancelled(result.outcome, *road, item, key, record);
            co_return;
        case Attempt::End::succeeded:
            finishSuccess(*result.outcome, *road, item, key, record);
            co_return;
        case Attempt::End::refused: {
            // Every refusal is told in the run's log, after what the earlier attempts wrote there.
            // On one line, however many ssh's answer had.
            const QString told
                = heading + QStringLiteral(" could not start: ") + result.refusal->combined().simplified();
            if (record.logPath)
                RunLogSink::writeHeading(*record.logPath, told);
            else
                untold << told;
            if (round < maxRetries && triesAgain(*result.refusal, item, round))
                break;
            // What an earlier attempt did and why it failed stays the run's ending: a refusal of the retry
            // says only that the retry could not start.
            if (lastFailed) {
                finishFailure(lastFailed->withoutFigures(), *road, item, key, record);
                co_return;
            }
            // The row's summary tells only the last refusal, and one that waited for another writer in its
            // ending's words: a log keeps each attempt's reason as it was told.
            if (!record.logPath && !result.refusal->logPath && (round > 0 || result.refusal->folderTaken)) {
                auto logging = logOfRefusals(untold);
                const std::optional<QString> log = co_await logging;
                if (!self || ticket->abandoned)
                    co_return;
                record.logPath = log;
            }
            finishPreflightFailure(*result.refusal, item, key, record, round + 1);
            co_return;
        }
        case Attempt::End::failed:
            if (round >= maxRetries) {
                finishFailure(*result.outcome, *road, item, key, record);
                co_return;
            }
            // The row keeps what the failed attempt did, for the ending and for a run the program cannot end.
            RunEnding::addAttempt(record, *result.outcome);
            m_history.update(record);
            keepRow(key, record);
            lastFailed = result.outcome;
            break;
        }
        m_admission.release(key);

        // A run waiting for another writer to leave its folder names it rather than counting down.
        if (result.end == Attempt::End::refused && result.refusal->folderTaken)
            setProgress(key, RunPhase::waiting, result.refusal->message);
        else
            setProgress(key, RunPhase::waiting,
                QStringLiteral("Retrying in %1s (%2/%3)").arg(delay).arg(round + 1).arg(maxRetries));
        auto retryWait = waitBeforeRetry(delay, ticket);
        co_await retryWait;
        if (!self || ticket->abandoned)
            co_return;
        if (!ticket->cancelled) {
            auto folderWait
                = m_admission.waitForFolder(key, ticket, [this, key](const RunAdmission::Writer& other) {
                      setProgress(key, RunPhase::waiting, RunAdmission::writingElsewhereText(other));
                  });
            co_await folderWait;
        }
        if (!self || ticket->abandoned)
            co_return;
    }
}

QCoro::Task<BackupCoordinator::Attempt> BackupCoordinator::attempt(QueuedRun item, RunKey key,
    BackupRunRecord record, std::shared_ptr<RunTicket> ticket, std::shared_ptr<TransferRoad> road,
    QStringList opening)
{
    const QPointer<BackupCoordinator> self(this);
    const Attempt runOver;
    showPreparing(key, *road, *ticket);
    auto preparing = watchPreparation(key, road, ticket);
    const std::optional<TransferRoad::Preparation> watched = co_await preparing;
    if (!self || ticket->abandoned)
        co_return runOver;
    if (!watched)
        co_return Attempt { Attempt::End::cancelled, std::nullopt, std::nullopt };
    const TransferRoad::Preparation& prepared = *watched;
    if (std::holds_alternative<TransferRoad::Stopped>(prepared))
        co_return Attempt { Attempt::End::cancelled, std::nullopt, std::nullopt };
    if (const auto* failure = std::get_if<PreflightFailure>(&prepared))
        co_return Attempt { Attempt::End::refused, std::nullopt, *failure };
    if (const auto* deletions = std::get_if<TransferRoad::Deletions>(&prepared)) {
        finishWaitingDeletions(deletions->count, item, key, record);
        co_return runOver;
    }
    const auto& ready = std::get<TransferRoad::Ready>(prepared);

    // Every attempt of a run writes into the run's one log, each after a line that says which it is.
    bool logWritten = true;
    for (const QString& line : opening)
        logWritten = RunLogSink::writeHeading(ready.logPath, line) && logWritten;
    if (logWritten)
        linkLog(record, ready.logPath);
    auto transferring = runTransfer(key, ready, ticket);
    std::optional<TransferOutcome> outcome = co_await transferring;
    if (!self || !outcome)
        co_return runOver;

    // The outcome is judged as the transfer returned; clearing up after it does not change it. A transfer
    // stopped because another writer took the folder over fails, unless the person cancelled too.
    const bool cancelled = ticket->cancelled || (outcome->cancelled && !isLost(*ticket));
    if (!cancelled && isLost(*ticket)) {
        outcome->cancelled = false;
        outcome->failure = QStringLiteral("This backup stopped writing into the folder.");
        outcome->cause = FailureCause::unknown;
    }
    const bool succeeded = !cancelled && !outcome->failure;
    auto completing = road->completeAttempt(succeeded);
    const std::expected<void, QString> completed = co_await completing;
    if (!self || ticket->abandoned)
        co_return runOver;
    // A row counts what stays at the destination: nothing of an attempt whose work was thrown away.
    if (const std::optional<QString> discarded = road->discardedLastAttempt()) {
        *outcome = outcome->withoutFigures();
        if (outcome->failure)
            *outcome->failure += u' ' + *discarded;
    }
    if (cancelled)
        co_return Attempt { Attempt::End::cancelled, std::move(outcome), std::nullopt };
    if (!completed)
        outcome->failure = completed.error();
    co_return Attempt { outcome->failure ? Attempt::End::failed : Attempt::End::succeeded, std::move(outcome),
        std::nullopt };
}

QCoro::Task<std::optional<TransferRoad::Preparation>> BackupCoordinator::watchPreparation(
    RunKey key, std::shared_ptr<TransferRoad> road, std::shared_ptr<RunTicket> ticket)
{
    const QPointer<BackupCoordinator> self(this);
    const auto box = std::make_shared<PreparationBox>();
    QCoro::Task<> started = prepareInto(road, settings(), box);
    const std::shared_ptr<RunWatch> watch = m_runs.value(key).watch;
    if (watch)
        watch->checksBegan();
    // Whether the entry names a side the checks wait on.
    const auto waitingOnASide = [this, &key] {
        const auto it = m_runs.constFind(key);
        return it != m_runs.cend() && it->entry.progress.notAnswering;
    };
    // Woken by the preparation's end, by a cancel, and by the watch naming a side. A cancel ends the run at
    // once while the checks wait on a side that does not answer; before that, the run waits for them, as the
    // road tidies what it began.
    while (!box->result && !(waitingOnASide() && ticket->cancelled) && !ticket->abandoned) {
        Sleep wait(m_clock, longestStep);
        box->watch = &wait;
        ticket->wait = &wait;
        if (const auto it = m_runs.find(key); it != m_runs.end())
            it->checksWait = &wait;
        auto waiting = wait.wait();
        co_await waiting;
        if (!self)
            co_return std::nullopt;
    }
    if (watch && watch->checksEnded()) {
        // The checks returned: what follows them says what the run does.
        if (const auto it = m_runs.find(key); it != m_runs.end()) {
            if (it->entry.progress.phase == RunPhase::preparing)
                it->entry.progress.message = road->preparingMessage();
            Q_EMIT runChanged(key);
        }
    }
    co_return std::move(box->result);
}

// A person's Run Now is answered at once; an unattended run, or a retry of any, waits out what passes by
// itself (a server's error, a lost connection) as it waits out a failed transfer.
// A folder another writer holds is waited for whoever asked.
bool BackupCoordinator::triesAgain(const PreflightFailure& refusal, const QueuedRun& item, qint64 round)
{
    return refusal.worthRetrying && (round > 0 || item.trigger != RunTrigger::manual || refusal.folderTaken);
}

// Another writer took the run's folder over: its transfer stops, and its attempt fails saying so. Checks
// under way go on, and the attempt stops once its transfer starts.
void BackupCoordinator::stopTakenOver(const RunKey& key)
{
    const auto it = m_runs.find(key);
    if (it != m_runs.end() && it->transfer)
        it->transfer->cancel();
}

// Every attempt starts over: a road that counts ahead shows its figures from 0 while it prepares.
void BackupCoordinator::showPreparing(const RunKey& key, const TransferRoad& road, const RunTicket& ticket)
{
    const auto it = m_runs.find(key);
    if (it == m_runs.end() || (ticket.paused && !road.countsAhead()))
        return;
    RunProgress& progress = it->entry.progress;
    if (!ticket.paused) {
        progress.phase = RunPhase::preparing;
        progress.message = road.preparingMessage();
    }
    if (road.countsAhead()) {
        progress.fraction = 0;
        progress.bytesTransferred = 0;
        progress.filesCompleted = 0;
        progress.filesTotal = 0;
        progress.currentFile.reset();
    }
    Q_EMIT runChanged(key);
}

// The removal waits its turn on the lane behind whatever else the run asked of the folder. A run that is to
// stop waits for it only while the lane finds the folder answering: once it does not, the run goes on to its
// ending, and the removal is made when the folder answers. A run of the folder started meanwhile asks the
// folder behind that removal on the lane, so it never finds this mark standing.
QCoro::Task<> BackupCoordinator::letGoOfFolder(
    std::shared_ptr<RunTicket> ticket, std::optional<QString> folder)
{
    if (!ticket->lease)
        co_return;
    const QPointer<BackupCoordinator> self(this);
    const auto box = std::make_shared<ReleaseBox>();
    QCoro::Task<> started = releaseInto(ticket->lease, box);
    std::shared_ptr<VolumeLane::Question> asked;
    if (folder)
        asked = m_lane.ask({ *folder }, [box](const QStringList& silent) {
            box->silent = !silent.isEmpty();
            if (box->watch)
                box->watch->wake();
        });
    while (!box->released && !ticket->abandoned && !(ticket->cancelled && box->silent)) {
        Sleep wait(m_clock, longestStep);
        box->watch = &wait;
        ticket->wait = &wait;
        auto waiting = wait.wait();
        co_await waiting;
        if (!self)
            co_return;
    }
}

QCoro::Task<> BackupCoordinator::waitBeforeRetry(qint64 delaySeconds, std::shared_ptr<RunTicket> ticket)
{
    const QPointer<BackupCoordinator> self(this);
    ticket->woken = false;
    for (qint64 left = delaySeconds; left > 0 && !ticket->woken && !ticket->cancelled;) {
        const qint64 step = std::min(left, longestStepSeconds);
        Sleep sleep(m_clock, std::chrono::seconds(step));
        ticket->wait = &sleep;
        auto sleeping = sleep.wait();
        co_await sleeping;
        if (!self)
            co_return;
        left -= step;
    }
}

QCoro::Task<std::optional<TransferOutcome>> BackupCoordinator::runTransfer(
    RunKey key, TransferRoad::Ready ready, std::shared_ptr<RunTicket> ticket)
{
    const QPointer<BackupCoordinator> self(this);
    const auto relay = startTransfer(key, ready, *ticket);
    auto running = ready.transfer->run(*relay);
    TransferOutcome outcome = co_await running;
    if (!self)
        co_return std::nullopt;
    endTransfer(key, ready.transfer, *relay);
    if (ticket->abandoned)
        co_return std::nullopt;
    co_return outcome;
}

std::shared_ptr<TransferRelay> BackupCoordinator::startTransfer(
    const RunKey& key, const TransferRoad::Ready& ready, const RunTicket& ticket)
{
    // A pause that came while preparing holds the transfer from its start; a folder another writer took
    // over meanwhile stops it there.
    if (ticket.paused)
        ready.transfer->pause();
    if (isLost(ticket))
        ready.transfer->cancel();
    if (const auto it = m_runs.find(key); it != m_runs.end()) {
        it->transfer = ready.transfer;
        it->transferStarted = false;
        it->startedMessage = ready.startedMessage;
        it->pendingFile.reset();
        RunProgress& progress = it->entry.progress;
        progress.startedAt = m_clock.now();
        progress.fraction.reset();
        // A count known before the first reading starts the entry from a fraction of 0.
        if (ready.filesTotal) {
            progress.fraction = 0;
            progress.filesTotal = *ready.filesTotal;
        }
        progress.currentFile.reset();
        if (it->watch) {
            it->watch->transferEnded();
            if (ready.silenceMeansNotAnswering)
                it->watch->transferBegan(ticket.paused);
        }
        Q_EMIT runChanged(key);
    }
    // The relay is kept by the caller until the transfer has returned.
    return TransferRelay::create(this, [this, key](const TransferRelay::News& news) { handle(key, news); });
}

void BackupCoordinator::endTransfer(
    const RunKey& key, const std::shared_ptr<RunControlling>& transfer, TransferRelay& relay)
{
    relay.close();
    // Until the next transfer starts, a resumed run is preparing again (its retry checks or plans anew).
    if (const auto it = m_runs.find(key); it != m_runs.end() && it->transfer == transfer) {
        it->transfer.reset();
        it->transferStarted = false;
        if (it->watch)
            it->watch->transferEnded();
    }
}

// The start turns a preparing run `running`. A progress sample updates the figures of a transfer in
// progress and never changes the phase: a paused or cancelling run stays so until resume() or its
// ending, whatever samples were still on their way. The relay hands over at most one batch every
// TransferRelay::updateInterval, which keeps the views' updates calm on both roads.
void BackupCoordinator::handle(const RunKey& key, const TransferRelay::News& news)
{
    const auto it = m_runs.find(key);
    if (it == m_runs.end() || !it->transfer)
        return;
    RunProgress& progress = it->entry.progress;
    const bool spoke = heard(*it);
    if (news.started) {
        it->transferStarted = true;
        if (progress.phase == RunPhase::preparing) {
            progress.phase = RunPhase::running;
            progress.message = it->startedMessage;
        }
        // On its own, so the start shows even when the first figures came with it.
        Q_EMIT runChanged(key);
    }
    if (news.name)
        it->pendingFile = news.name;
    if (!news.sample) {
        if (spoke)
            Q_EMIT runChanged(key);
        return;
    }
    if (isActive(progress.phase) && progress.phase != RunPhase::preparing) {
        TransferRelay::showSample(*news.sample, progress);
        if (it->pendingFile) {
            progress.currentFile = it->pendingFile;
            if (progress.phase == RunPhase::running)
                progress.message.reset();
        }
    }
    Q_EMIT runChanged(key);
}

BackupRunRecord BackupCoordinator::makeRecord(const QueuedRun& item) const
{
    return BackupRunRecord::of(item.job, item.destination, item.trigger, m_clock);
}

// The row of a run the program cannot end (a kill, a power cut) is marked interrupted at the next start; it
// leads to the log of the attempt that was under way.
void BackupCoordinator::linkLog(BackupRunRecord record, const QString& path)
{
    record.logPath = path;
    m_history.update(record);
    keepRow(RunKey { record.jobID, record.destinationID }, record);
}

} // namespace mv

#include "coordination/RsyncRoad.h"

#include "coordination/RunTicket.h"
#include "coordination/SnapshotCleanup.h"
#include "engine/MirrorPreviewService.h"
#include "engine/PreflightService.h"
#include "engine/RsyncTransfer.h"
#include "engine/RunLogSink.h"
#include "model/AppPaths.h"
#include "model/FileSystemError.h"
#include "model/UuidText.h"
#include "platform/WorkerPool.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// What an unattended run tells of a dry run that failed: that nothing was deleted, why the check failed,
// and the dry run's log, which the run's row leads to.
PreflightFailure mirrorPreviewFailed(const PreflightFailure& preview)
{
    PreflightFailure failure(QStringLiteral("Mirror preview failed"),
        QStringLiteral("Marrowvale could not check what mirror would delete. ") + preview.message,
        QStringLiteral("Nothing was deleted."), false, QStringLiteral("exclamationmark.triangle.fill"));
    failure.logPath = preview.logPath;
    return failure;
}

QString keptForRestoreText(const QStringList& snapshots)
{
    if (snapshots.size() == 1)
        return QStringLiteral("The old snapshot %1 was kept because a restore is reading it; the next "
                              "backup removes it.")
            .arg(QFileInfo(snapshots.first()).fileName());
    return QStringLiteral("%1 old snapshots were kept because a restore is reading them; the next backup "
                          "removes them.")
        .arg(snapshots.size());
}

// What a failed attempt tells of its snapshot when it could not be removed: it stays unfinished, never a
// version, and the next run tries again to remove it before it starts.
QString notDiscardedText(const QString& why)
{
    return why
        + QStringLiteral(". The next backup tries again to remove it first; the earlier snapshots are "
                         "unchanged.");
}

} // namespace

RsyncRoad::RsyncRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
    std::shared_ptr<SnapshotsInUse> inUse, Clock& clock)
    : m_job(std::move(job))
    , m_destination(std::move(destination))
    , m_ticket(std::move(ticket))
    , m_inUse(std::move(inUse))
    , m_clock(clock)
{
}

const RunEnding::Words& RsyncRoad::endingWords() const
{
    static const RunEnding::Words words { QStringLiteral("Backup complete"), QStringLiteral(" failed"),
        QStringLiteral("Open Activity for the full log. Files already copied were kept."),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("Cancelled by the user. Partial files were kept."),
        QStringLiteral("Cancelled. Files already copied were kept.") };
    return words;
}

// Nothing prepared is kept: the confirmed run checks again as it starts.
QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> RsyncRoad::previewMirror(AppSettings settings)
{
    auto checking = PreflightService::check(m_job, m_destination, settings, m_clock.now());
    const std::expected<RunPlan, PreflightFailure> checked = co_await checking;
    if (!checked)
        co_return std::unexpected(checked.error());
    auto previewing = MirrorPreviewService::preview(*checked);
    const std::expected<MirrorPreview, PreflightFailure> preview = co_await previewing;
    if (!preview) {
        // A dry run that failed will not pass by waiting: the person has to look at it.
        PreflightFailure failure = preview.error();
        failure.isTemporary = false;
        co_return std::unexpected(failure);
    }
    co_return MirrorCheck { *preview, nullptr };
}

// An unattended run's failed preview ends it with a failure of its own, whatever the dry run said.
QCoro::Task<TransferRoad::Preparation> RsyncRoad::prepare(AppSettings settings)
{
    m_plan.reset();
    auto checking = PreflightService::check(m_job, m_destination, settings, m_clock.now(), m_ticket->mark);
    const auto checked = co_await checking;
    if (m_ticket->abandoned)
        co_return Stopped {};
    // A cancel that came during the checks wins over whatever they found.
    if (!checked && !m_ticket->cancelled)
        co_return checked.error();
    if (checked && checked->mode == BackupMode::mirror && !m_ticket->confirmedMirror
        && !m_ticket->cancelled) {
        auto previewing = MirrorPreviewService::preview(*checked);
        const auto preview = co_await previewing;
        if (m_ticket->abandoned)
            co_return Stopped {};
        if (!preview && !m_ticket->cancelled)
            co_return mirrorPreviewFailed(preview.error());
        if (preview && preview->totalDeletions > 0 && !m_ticket->cancelled)
            co_return Deletions { preview->totalDeletions };
    }
    if (checked) {
        QFuture<QString> naming = nameLog();
        const QString log = co_await naming;
        if (m_ticket->abandoned)
            co_return Stopped {};
        m_logPath = log;
    }
    if (m_ticket->cancelled) {
        if (checked) {
            auto discarding = SnapshotCleanup::discardUnfinished(*checked);
            co_await discarding;
        }
        co_return Stopped {};
    }
    m_plan = *checked;
    co_return Ready { std::make_shared<RsyncTransfer>(*m_plan, *m_logPath, m_clock), *m_logPath, std::nullopt,
        std::nullopt, true };
}

QCoro::Task<std::expected<void, QString>> RsyncRoad::completeAttempt(bool succeeded)
{
    const RunPlan plan = *m_plan;
    m_pruneFailure.reset();
    m_notes.clear();
    // Only a finished snapshot is a version: an unfinished one on this computer's side is discarded.
    m_discarded.reset();
    if (plan.mode == BackupMode::versioned && !plan.targetIsRemote && plan.snapshotPath)
        m_discarded
            = QStringLiteral("The unfinished snapshot was removed; the earlier snapshots are unchanged.");
    if (!succeeded) {
        auto discarding = SnapshotCleanup::discardUnfinished(plan);
        const std::expected<void, QString> discarded = co_await discarding;
        if (!discarded && !m_ticket->abandoned)
            m_discarded = notDiscardedText(discarded.error());
        co_return {};
    }
    // A destination unmounted under rsync lets it finish into a volume nobody can reach any more.
    auto confirming = PreflightService::confirmDestination(plan);
    const std::expected<void, QString> there = co_await confirming;
    if (!there || m_ticket->abandoned)
        co_return there;
    auto finishing = SnapshotCleanup::finishSnapshot(plan);
    const std::expected<void, QString> finished = co_await finishing;
    if (m_ticket->abandoned)
        co_return {};
    if (!finished) {
        auto discarding = SnapshotCleanup::discardUnfinished(plan);
        const std::expected<void, QString> discarded = co_await discarding;
        if (!discarded && !m_ticket->abandoned)
            m_discarded = notDiscardedText(discarded.error());
        co_return finished;
    }
    m_discarded.reset();
    auto pruning = SnapshotCleanup::pruneAfterSuccess(plan, m_inUse);
    const std::expected<QStringList, QString> pruned = co_await pruning;
    if (!pruned) {
        m_pruneFailure = pruned.error();
    } else if (!pruned->isEmpty()) {
        m_notes = { keptForRestoreText(*pruned) };
        RunLogSink::writeHeading(*m_logPath, m_notes.first());
    }
    co_return {};
}

std::optional<CoordinatorIssue> RsyncRoad::issueAfterSuccess() const
{
    if (!m_pruneFailure)
        return std::nullopt;
    return CoordinatorIssue::make(QStringLiteral("Old snapshots were kept"), *m_pruneFailure,
        QStringLiteral("Nothing from the current backup was touched."),
        QStringLiteral("clock.badge.exclamationmark"));
}

QFuture<QString> RsyncRoad::nameLog() const
{
    const QString stem
        = AppPaths::logsDirectory() + u'/' + uuidText(m_job.id) + u'-' + uuidText(m_destination.id) + u'-';
    // The program's folder is on this computer, but a disk slow to answer never holds the windows either.
    return QtConcurrent::run(&WorkerPool::instance(),
        [stem, second = m_clock.now().toSecsSinceEpoch(), named = m_logPath]() mutable {
            try {
                AppPaths::ensureDirectories();
            } catch (const FileSystemError&) {
                // The log then cannot be written; the transfer does not depend on it.
            }
            if (named)
                return *named;
            // A run of this destination that ended earlier in the same second keeps its log: this one takes
            // the next free second's name.
            while (QFileInfo::exists(stem + QString::number(second) + QStringLiteral(".log")))
                ++second;
            return stem + QString::number(second) + QStringLiteral(".log");
        });
}

} // namespace mv

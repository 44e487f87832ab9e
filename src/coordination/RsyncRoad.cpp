#include "coordination/RsyncRoad.h"

#include "coordination/RunTicket.h"
#include "coordination/SnapshotCleanup.h"
#include "engine/plan/PreflightService.h"
#include "engine/rsync/RunLogSink.h"
#include "engine/transfer/MirrorPreviewService.h"
#include "engine/transfer/RsyncTransfer.h"
#include "model/AppPaths.h"
#include "model/EffectiveValues.h"
#include "model/FileSystemError.h"
#include "model/UuidText.h"
#include "platform/WorkerPool.h"

#include <QFileInfo>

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
    failure.cause = preview.cause;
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

const QString snapshotRemovedText
    = QStringLiteral("The unfinished snapshot was removed; the earlier snapshots are unchanged.");

// What a failed attempt tells of its snapshot: removed only when it was; one that could not be removed, or
// seen (a drive pulled out), stays unfinished, never a version, and the next run tries again to remove it
// before it starts. Nothing when the attempt made no snapshot.
std::optional<QString> discardedText(const std::expected<std::optional<QString>, QString>& discarded)
{
    if (!discarded)
        return discarded.error()
            + QStringLiteral(". The next backup tries again to remove it first; the earlier snapshots are "
                             "unchanged.");
    if (!*discarded)
        return std::nullopt;
    return snapshotRemovedText;
}

} // namespace

RsyncRoad::RsyncRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
    std::shared_ptr<SnapshotsInUse> inUse, Clock& clock, VolumeLane& lane)
    : m_job(std::move(job))
    , m_destination(std::move(destination))
    , m_ticket(std::move(ticket))
    , m_inUse(std::move(inUse))
    , m_clock(clock)
    , m_lane(lane)
{
}

// What stays of a run that did not succeed follows its mode. A versioned attempt's snapshot on a drive or
// share is removed, or left for the next run to remove when it could not be or the run did not wait for it;
// one on a server stays as it is, since nothing removes the snapshots there. A cancel that came once the copy
// had finished (`copied`) says so.
RunEnding::Words RsyncRoad::endingWords(bool copied) const
{
    RunEnding::Words words { QStringLiteral("Backup complete"), QStringLiteral(" failed"),
        QStringLiteral("Open Activity for the full log. Files already copied were kept."),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("Cancelled by the user. Partial files were kept."),
        QStringLiteral("Cancelled. Files already copied were kept."),
        QStringLiteral("Cancelled by the user. Nothing was written."),
        QStringLiteral("Cancelled. Nothing was written.") };
    const QString copiedLead = QStringLiteral("Cancelled by the user after every file was copied.");
    if (copied) {
        words.cancelledSummary = copiedLead + QStringLiteral(" The files copied were kept.");
        words.cancelledMessage = QStringLiteral("Cancelled after every file was copied.");
    }
    if (effectiveMode(m_job, m_destination) != BackupMode::versioned)
        return words;
    if (m_destination.kind == DestinationKind::ssh) {
        words.failedAdvice = QStringLiteral("Open Activity for the full log. Files already copied stay on "
                                            "the server in an unfinished snapshot.");
        words.cancelledSummary
            = QStringLiteral("Cancelled by the user. The files already copied stay on the server in an "
                             "unfinished snapshot; it is not a complete version, and Marrowvale does not "
                             "remove it.");
        words.cancelledMessage = QStringLiteral("Cancelled. An unfinished snapshot stays on the server.");
        return words;
    }
    words.failedAdvice = QStringLiteral("Open Activity for the full log.");
    const QString lead = copied
        ? QStringLiteral("Cancelled by the user after every file was copied, before the snapshot was marked "
                         "complete. ")
        : QStringLiteral("Cancelled by the user. ");
    switch (m_snapshot) {
    case Snapshot::none:
        words.cancelledSummary
            = QStringLiteral("Cancelled by the user. The earlier snapshots are unchanged.");
        words.cancelledMessage = QStringLiteral("Cancelled. The earlier snapshots are unchanged.");
        break;
    case Snapshot::unfinished:
        words.cancelledSummary = lead
            + m_discarded.value_or(
                QStringLiteral("The unfinished snapshot stays, as no version, until the next "
                               "backup removes it; the earlier snapshots are unchanged."));
        words.cancelledMessage
            = QStringLiteral("Cancelled. The next backup removes the unfinished snapshot.");
        break;
    case Snapshot::removed:
        words.cancelledSummary = lead + snapshotRemovedText;
        words.cancelledMessage = QStringLiteral("Cancelled. The unfinished snapshot was removed.");
        break;
    case Snapshot::finished:
        words.cancelledSummary = copiedLead
            + QStringLiteral(
                " The new snapshot is complete and kept as a version; old snapshots beyond those "
                "to keep that are still there go with the next backup.");
        words.cancelledMessage = QStringLiteral("Cancelled. The new snapshot is complete.");
        break;
    }
    return words;
}

// Only what the preview found to delete goes with the confirmed run: its attempts check and preview again
// as they start.
QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> RsyncRoad::previewMirror(AppSettings settings)
{
    auto checking
        = PreflightService::check(m_job, m_destination, settings, m_clock.now(), {}, m_lane, wanted());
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
    co_return MirrorCheck { *preview, std::make_shared<const PreparedRun>(preview->every) };
}

// Every mirror attempt previews its deletions just before its transfer, a confirmed one too: the destination
// may have changed since the preview a person confirmed (a run that waited in the queue, a retry, files
// another computer wrote), and a confirmation covers only what that preview showed. An attempt that would
// delete anything else waits for confirmation. A failed preview ends the run with a failure of its own,
// whatever the dry run said.
QCoro::Task<TransferRoad::Preparation> RsyncRoad::prepare(AppSettings settings)
{
    m_plan.reset();
    auto checking = PreflightService::check(
        m_job, m_destination, settings, m_clock.now(), m_ticket->lease, m_lane, wanted());
    const auto checked = co_await checking;
    if (m_ticket->abandoned)
        co_return Stopped {};
    // A cancel that came during the checks wins over whatever they found.
    if (!checked && !m_ticket->cancelled)
        co_return checked.error();
    if (checked && checked->mode == BackupMode::mirror && !m_ticket->cancelled) {
        auto previewing = MirrorPreviewService::preview(*checked);
        const auto preview = co_await previewing;
        if (m_ticket->abandoned)
            co_return Stopped {};
        if (!preview && !m_ticket->cancelled)
            co_return mirrorPreviewFailed(preview.error());
        if (preview && !m_ticket->confirmedDeletions().covers(preview->every) && !m_ticket->cancelled)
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
        // Checks that outlived their run leave what they found to the next run, which may be writing there.
        if (checked && !m_ticket->ended) {
            auto discarding = discard(*checked);
            co_await discarding;
        }
        co_return Stopped {};
    }
    m_plan = *checked;
    m_discarded.reset();
    m_snapshot = m_plan->mode == BackupMode::versioned && !m_plan->targetIsRemote && m_plan->snapshotPath
        ? Snapshot::unfinished
        : Snapshot::none;
    m_transfer = std::make_shared<RsyncTransfer>(
        *m_plan, *m_logPath, m_clock, RsyncTransfer::Copying::backup, m_lane);
    m_transfer->countEarlierAttempts(m_stored);
    co_return Ready { m_transfer, *m_logPath, std::nullopt, std::nullopt, true };
}

// Each step asks first what the run still lets it do: a run that let go of the steps hears nothing more of
// them, and one cancelled since the copy finished keeps no new version of it and prunes nothing for it.
QCoro::Task<std::expected<void, QString>> RsyncRoad::completeAttempt(bool succeeded)
{
    const RunPlan plan = *m_plan;
    const std::shared_ptr<const AfterTransfer> allowed = m_ticket->afterTransfer;
    // A versioned attempt on this computer's side keeps nothing of the earlier ones, whose snapshots went.
    if (!(plan.mode == BackupMode::versioned && !plan.targetIsRemote))
        m_stored = m_transfer->storedByRun();
    m_pruneFailure.reset();
    m_notes.clear();
    // Only a finished snapshot is a version: an unfinished one on this computer's side is discarded.
    m_discarded.reset();
    if (!succeeded) {
        auto discarding = discard(plan);
        co_await discarding;
        co_return {};
    }
    // A destination unmounted under rsync lets it finish into a volume nobody can reach any more.
    auto confirming = PreflightService::confirmDestination(plan, m_lane);
    const std::expected<void, QString> there = co_await confirming;
    if (!allowed->mayTouch())
        co_return {};
    if (!there)
        co_return there;
    if (!allowed->mayComplete()) {
        auto discarding = discard(plan);
        co_await discarding;
        co_return {};
    }
    auto finishing = SnapshotCleanup::finishSnapshot(plan, allowed, m_lane);
    const std::expected<void, QString> finished = co_await finishing;
    if (!allowed->mayTouch())
        co_return {};
    if (!finished) {
        auto discarding = discard(plan);
        co_await discarding;
        co_return finished;
    }
    if (m_snapshot == Snapshot::unfinished)
        m_snapshot = Snapshot::finished;
    if (!allowed->mayComplete())
        co_return {};
    auto pruning = SnapshotCleanup::pruneAfterSuccess(plan, m_inUse, allowed, m_lane);
    const std::expected<QStringList, QString> pruned = co_await pruning;
    if (!allowed->mayTouch())
        co_return {};
    if (!pruned) {
        m_pruneFailure = pruned.error();
    } else if (!pruned->isEmpty()) {
        m_notes = { keptForRestoreText(*pruned) };
        RunLogSink::writeHeading(*m_logPath, m_notes.first());
    }
    co_return {};
}

QCoro::Task<> RsyncRoad::discard(RunPlan plan)
{
    const std::shared_ptr<const AfterTransfer> allowed = m_ticket->afterTransfer;
    auto discarding = SnapshotCleanup::discardUnfinished(std::move(plan), allowed, m_lane);
    const std::expected<std::optional<QString>, QString> discarded = co_await discarding;
    if (allowed->mayTouch())
        noteDiscarded(discarded);
}

void RsyncRoad::noteDiscarded(const std::expected<std::optional<QString>, QString>& discarded)
{
    m_discarded = discardedText(discarded);
    if (!discarded)
        m_snapshot = Snapshot::unfinished;
    else
        m_snapshot = *discarded ? Snapshot::removed : Snapshot::none;
}

std::function<bool()> RsyncRoad::wanted() const
{
    // Checks of a run that stopped before they began never begin.
    return [ticket = std::weak_ptr<RunTicket>(m_ticket)] {
        const std::shared_ptr<RunTicket> held = ticket.lock();
        return held && !held->stopping();
    };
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
    return WorkerPool::run([stem, second = m_clock.now().toSecsSinceEpoch(), named = m_logPath]() mutable {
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

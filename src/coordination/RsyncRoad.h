#pragma once

#include "coordination/TransferRoad.h"
#include "engine/run/RunPlan.h"
#include "engine/transfer/RsyncTransfer.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "platform/VolumeLane.h"

#include <QFuture>

namespace mv {

class Clock;
class SnapshotsInUse;
struct RunTicket;

// A run to a drive, a share or an SSH server: the pre-run checks and, for a mirror, the preview of its
// deletions, which wait for confirmation unless the person confirmed them already; one rsync child; then the
// destination is confirmed, the snapshot finished and the old ones pruned. What a failed or cancelled attempt
// left unfinished is discarded. A snapshot a restore is reading is left for a later run to prune, and the
// run's summary says so. Its work on the job's folders goes through `lane`. What the steps after the copy
// still do is the run's to decide (RunTicket::afterTransfer): a cancel stops them at the next, where a
// snapshot not finished yet is discarded and one finished stays a version.
class RsyncRoad final : public TransferRoad {
public:
    RsyncRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
        std::shared_ptr<SnapshotsInUse> inUse, Clock& clock, VolumeLane& lane);

    QString preparingMessage() const override { return QStringLiteral("Checking folders"); }
    bool countsAhead() const override { return false; }
    RunEnding::Words endingWords(bool copied) const override;

    QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> previewMirror(AppSettings settings) override;
    QCoro::Task<Preparation> prepare(AppSettings settings) override;
    QCoro::Task<std::expected<void, QString>> completeAttempt(bool succeeded) override;
    std::optional<QString> discardedLastAttempt() const override { return m_discarded; }
    std::optional<CoordinatorIssue> issueAfterSuccess() const override;
    QStringList notesAfterSuccess() const override { return m_notes; }

private:
    // What the last attempt's snapshot on a drive or share is, as far as the road knows.
    enum class Snapshot {
        none, // the attempt made none
        unfinished, // there, no version: the next run removes it
        removed,
        finished, // a version
    };

    // Removes the attempt's unfinished snapshot and notes what came of it.
    QCoro::Task<> discard(RunPlan plan);
    // Makes the program's folders, on a worker, and answers the run's log: "<JOB-ID>-<DESTINATION-ID>-<unix
    // seconds>.log" in the Logs folder, named as the first attempt begins; every attempt writes into it.
    QFuture<QString> nameLog() const;
    // Keeps what discarding the last attempt's snapshot came to, for its ending.
    void noteDiscarded(const std::expected<std::optional<QString>, QString>& discarded);
    // Whether the run still wants the checks it asked for.
    std::function<bool()> wanted() const;

    BackupJob m_job;
    BackupDestination m_destination;
    std::shared_ptr<RunTicket> m_ticket;
    std::shared_ptr<SnapshotsInUse> m_inUse;
    Clock& m_clock;
    VolumeLane& m_lane;
    std::optional<RunPlan> m_plan; // the checked plan of the current attempt
    std::optional<QString> m_logPath;
    std::optional<QString> m_pruneFailure; // why the snapshots beyond the retention were kept
    QStringList m_notes; // of the attempt that succeeded
    std::optional<QString> m_discarded; // what discarding the last attempt's snapshot says
    Snapshot m_snapshot = Snapshot::none;
    std::shared_ptr<RsyncTransfer> m_transfer; // the current attempt's
    RsyncTransfer::Stored m_stored; // what the attempts stored that the destination keeps
};

} // namespace mv

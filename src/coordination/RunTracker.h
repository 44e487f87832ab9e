#pragma once

#include "coordination/QueuedRun.h"
#include "coordination/TransferRoad.h"
#include "engine/PreflightFailure.h"
#include "engine/TransferOutcome.h"
#include "model/AppSettings.h"
#include "model/BackupRunRecord.h"
#include "model/RunKey.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

struct RunTicket;

// What a started run (CoordinatedRun) reports to, and asks of, the coordinator
// that admitted it: that the entry it owns changed, its folder's place in
// admission between attempts, and the ending it reached, which the coordinator
// writes (history, the destination's status, the issue or notice). The tracker
// shows what the run reports and hands it the controls; it writes nothing of
// the run's state. Main thread only.
class RunTracker {
public:
    // The run's entry (CoordinatedRun::entry()) changed.
    virtual void entryChanged(const RunKey& key) = 0;
    virtual const AppSettings& settings() const = 0;

    // Between attempts the run holds no folder; a retry waits for its folder to
    // be free again, `waiting` told what the run waits for, and again whenever
    // another run takes the folder meanwhile.
    virtual void freeFolder(const RunKey& key) = 0;
    virtual QCoro::Task<> waitForFolder(
        RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(QString)> waiting)
        = 0;

    // The endings, one of which ends every run that is not abandoned.
    virtual void finishSuccess(const TransferOutcome& outcome, const TransferRoad& road,
        const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
        = 0;
    virtual void finishFailure(const TransferOutcome& outcome, const TransferRoad& road,
        const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
        = 0;
    virtual void finishCancelled(const std::optional<TransferOutcome>& outcome, const TransferRoad& road,
        const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
        = 0;
    // `attempts`: how many attempts were refused, the last with `failure`.
    virtual void finishPreflightFailure(const PreflightFailure& failure, const QueuedRun& item,
        const RunKey& key, const BackupRunRecord& record, qint64 attempts)
        = 0;
    virtual void finishWaitingDeletions(
        qint64 count, const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
        = 0;

protected:
    ~RunTracker() = default;
};

} // namespace mv

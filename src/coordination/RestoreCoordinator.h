#pragma once

#include "coordination/CoordinatorIssue.h"
#include "coordination/RestoreProgressState.h"
#include "coordination/RunWatch.h"
#include "coordination/TransferRelay.h"
#include "engine/restore/RestoreCheck.h"
#include "engine/restore/RestorePlan.h"
#include "engine/run/PreflightFailure.h"
#include "model/BackupRunRecord.h"
#include "platform/Clock.h"
#include "platform/VolumeLane.h"

#include <QObject>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class ConfigurationStore;
class HistoryRepository;
class NotificationService;
class SnapshotsInUse;
class Transfer;
struct RunEnding;
struct RestoreItem;
struct RestoreRequest;

// Restores: at most one at a time, planned by RestoreService, recorded in the history as "<job> restore",
// their items copied one after another outside the backup queue, its limit and its one-writer rule, with
// the progress of the whole restore published for the views and a notice when it succeeds. A restore holds
// what it reads until it ends, so that no run prunes the snapshot under it. A restore waiting on a side that
// does not answer says so as a backup does (RunWatch). Its work on its folders goes through `lane`. Lives on
// the main thread.
class RestoreCoordinator : public QObject {
    Q_OBJECT
public:
    // `inUse` is told what each restore reads while it reads it.
    RestoreCoordinator(ConfigurationStore& store, HistoryRepository& history,
        NotificationService& notifications, std::shared_ptr<SnapshotsInUse> inUse, Clock& clock,
        VolumeLane& lane, QObject* parent = nullptr);
    ~RestoreCoordinator() override;

    // The one restore in progress or just finished; none before the first and after clearRestore().
    const std::optional<RestoreProgressState>& restore() const { return m_restore; }
    // Whether a restore has started and not yet ended.
    bool isRunning() const { return bool(m_ticket); }
    // The transfer of the item being copied, from the restore's first item to its ending.
    std::shared_ptr<Transfer> transfer() const { return m_transfer; }

    // What a restore would write over and what it would keep. Asks nothing when it can start at once, and
    // also when it cannot be planned: starting it then raises the problem.
    QCoro::Task<RestoreCheck> restoreRequiredConfirmation(RestoreRequest request);
    // Starts a restore, or raises an issue when one is already in progress or the request cannot be
    // planned. It is planned on a worker, preparing meanwhile: a request that cannot be planned ends that
    // restore with its issue and no row.
    void performRestore(const RestoreRequest& request);
    // Stops the restore in progress: it turns `cancelling`, its current transfer is told to stop, and no
    // later item starts, so it ends `cancelled` whether it was preparing, copying or between two items.
    void cancelRestore();
    // Removes a finished restore from view; one in progress stays.
    void clearRestore();
    // No restore starts any more.
    void shutDown() { m_shutDown = true; }

Q_SIGNALS:
    void restoreChanged();
    void issueRaised(const CoordinatorIssue& issue);
    // At the end of every restore, once its history row is written, or once it could not be planned (it
    // writes none).
    void restoreRecorded();

private:
    // What cancelRestore() shares with one restore's task.
    struct Ticket {
        bool cancelled = false; // no further item starts
    };
    // The restore item whose transfer reports progress: what the items before it did, the files it writes
    // and those of the whole restore, and where it stands among the items.
    struct Step {
        std::shared_ptr<Ticket> ticket;
        qint64 bytesBefore = 0;
        qint64 filesBefore = 0;
        qint64 itemFiles = 0;
        qint64 allFiles = 0;
        qint64 index = 0;
        qint64 itemCount = 0;
        QString message; // what the restore says while the item is copied
    };

    // The request's plan, made on a worker: planning asks the disk.
    QCoro::Task<std::expected<RestorePlan, PreflightFailure>> plan(RestoreRequest request) const;
    QCoro::Task<> planAndExecute(RestoreRequest request, std::shared_ptr<Ticket> ticket);
    QCoro::Task<> execute(RestorePlan plan, BackupRunRecord record, std::shared_ptr<Ticket> ticket);
    BackupRunRecord makeRecord(const RestorePlan& plan) const;
    void showItem(qint64 index, const RestoreItem& item);
    void handle(const TransferRelay::News& news, const Step& step);
    void finish(RunEnding ending, const QString& logPath);

    ConfigurationStore& m_store;
    HistoryRepository& m_history;
    NotificationService& m_notifications;
    std::shared_ptr<SnapshotsInUse> m_inUse;
    Clock& m_clock;
    VolumeLane& m_lane;

    std::optional<RestoreProgressState> m_restore;
    std::shared_ptr<Ticket> m_ticket; // of the restore in progress
    std::shared_ptr<Transfer> m_transfer; // while the restore copies its items
    std::unique_ptr<RunWatch> m_watch; // of the restore in progress
    QStringList m_reading; // what the restore in progress holds in m_inUse
    bool m_shutDown = false;
};

} // namespace mv

#pragma once

#include "coordination/CoordinatedRun.h"
#include "coordination/CoordinatorIssue.h"
#include "coordination/GoogleDriveServices.h"
#include "coordination/MirrorCheck.h"
#include "coordination/QueuedRun.h"
#include "coordination/RunAdmission.h"
#include "coordination/RunTracker.h"
#include "coordination/SnapshotsInUse.h"
#include "coordination/TransferRoad.h"
#include "engine/lease/LeaseSightings.h"
#include "engine/run/FailureCause.h"
#include "engine/run/WriterIdentity.h"
#include "model/ActiveRun.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/BackupRunRecord.h"
#include "model/RunKey.h"
#include "platform/Clock.h"
#include "platform/VolumeLane.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class ConfigurationStore;
class HistoryRepository;
class NotificationService;
class RestoreCoordinator;

// The one object every backup run passes through. It admits runs (RunAdmission holds the queue and the
// one-writer-per-folder rule), starts them while the limit allows, each as a CoordinatedRun that carries it
// along its road (rsync or Drive) through attempt and retries up to its ending, and writes what an ending
// leaves outside the run: the destination's status, the issue or desktop notice, and the finished entry
// kept visible for 6 s. It is the runs' tracker: it shows the entries the views read (a queued run's and a
// finished one's its own, a started run's the run's) and hands the controls to the runs. Lives on the main
// thread.
//
// A run's phases: live = queued, preparing, running, paused, cancelling (one entry per key, holding its
// folder against a second writer); active = the live ones except queued (counted against the limit).
// `waiting` (for a retry, or after a run that could not start) is neither. A run turns `running` once its
// transfer has started.
//
// Restores stand apart, in the RestoreCoordinator this object owns; they share its issue.
class BackupCoordinator : public QObject, private RunTracker {
    Q_OBJECT
public:
    // `lane`: where the runs' work on their paths goes, on `clock`. `writer`: who this program's runs are as
    // they mark the folders they write in; none for this process (WriterIdentity::thisProcess, read on a
    // worker when a run first needs it).
    BackupCoordinator(ConfigurationStore& store, HistoryRepository& history,
        NotificationService& notifications, GoogleDriveServices drive, Clock& clock = Clock::system(),
        VolumeLane& lane = VolumeLane::shared(), std::optional<WriterIdentity> writer = std::nullopt,
        QObject* parent = nullptr);
    // Never waits: a transfer still running is told to stop, and its history row stays running, to be
    // marked interrupted at the next start. Await shutdown() first for a calm ending.
    ~BackupCoordinator() override;

    // Every entry the views show, finished ones included for 6 s after their ending, in the order they were
    // admitted.
    QList<ActiveRun> runs() const;
    std::optional<ActiveRun> run(const RunKey& key) const;
    // The live runs, oldest start first; runs that started at the same moment in the order they were
    // admitted.
    QList<ActiveRun> activeRuns() const;
    // How many runs are in an active phase.
    int activeCount() const;

    // The problem shown to the user; dismissing the alert sets it back to none.
    const std::optional<CoordinatorIssue>& issue() const { return m_issue; }
    void setIssue(std::optional<CoordinatorIssue> issue);

    // Admits, ignores (a run of the key is live already) or refuses (turned off; folder busy, for a manual
    // run) one run. An unattended run for a busy folder is queued and starts once the folder is free. A run
    // of the key waiting for its retry goes on at once instead of a second run being queued. A drive's or
    // share's folder is learnt on a worker, never here: the run waits in the queue meanwhile, and is refused
    // (its entry gone, the issue raised) once its folder turns out busy.
    // A confirmed mirror run may bring what its preview prepared (previewMirror()): its first attempt goes
    // on from it instead of preparing again.
    void enqueue(const BackupJob& job, const BackupDestination& destination, RunTrigger trigger,
        bool confirmedMirror = false, std::shared_ptr<const PreparedRun> prepared = {});
    // What a mirror run of the destination would delete, previewed on its road for a person to confirm
    // before it is queued, or the issue that stopped the preview. Starts no run.
    QCoro::Task<std::expected<MirrorCheck, CoordinatorIssue>> previewMirror(
        BackupJob job, BackupDestination destination);
    // Starts no run until `ready` has finished; runs are admitted and wait in the queue meanwhile. For the
    // launch, which stops what an earlier process left writing before anything else writes. Takes the one
    // continuation a Qt 6.4 future keeps: another then() on `ready` would replace this one.
    void holdStartsUntil(QFuture<void> ready);

    // The controls only find the key's started run and hand it the control, which the run takes or not as
    // it stands (CoordinatedRun::pause()): a run is paused at any step until it stops, its transfer held or
    // starting held, until it is resumed.
    void pauseAll();
    void togglePause(const QUuid& jobID, const QUuid& destinationID);
    void pause(const QUuid& jobID, const QUuid& destinationID);
    void resume(const QUuid& jobID, const QUuid& destinationID);
    // Removes a queued run (the destination gets its previous result back) or stops a started one.
    void cancel(const QUuid& jobID, const QUuid& destinationID);

    RestoreCoordinator& restores() { return *m_restores; }

    // Stops everything at quit, for the program to await before it leaves its event loop: queued runs are
    // dropped, every started run and the restore are cancelled and end as cancelled in the history. It
    // resumes once they have ended, or after 8 s on the clock; a run still going then (held by a
    // destination that does not answer) is abandoned where it stands, its row written cancelled. Nothing
    // can be queued afterwards.
    QCoro::Task<> shutdown();

Q_SIGNALS:
    void runAdded(const RunKey& key);
    // The entry's phase, message or figures changed; figures at most about 10 times a second.
    void runChanged(const RunKey& key);
    void runRemoved(const RunKey& key);
    void issueChanged();
    // At the end of every ending, with the run's key, once the ending's history row is written.
    void runFinished(const RunKey& key);

private:
    // Everything about one key's run, from its admission until its finished entry is removed.
    struct Run {
        ActiveRun entry; // while queued, and once ended; a started run shows its own (shown())
        std::shared_ptr<CoordinatedRun> started; // from the start to the ending
        std::shared_ptr<ClockAlarm> removal; // the 6 s hold of a finished entry
        quint64 admission = 0; // orders the entries: a hash has no order of its own
    };

    // Admission, queue and controls.
    // Learns the queued run's folder on a worker, then admits or refuses it with admitResolved().
    void resolveFolder(const RunKey& key, const BackupDestination& destination);
    void admitResolved(const RunKey& key, quint64 admission, const QString& folder);
    void pump();
    void resumeRetriesWaitingForFolders();
    void begin(QueuedRun item);
    // The entry the views are shown: a started run's own, else the one kept here.
    static ActiveRun shown(const Run& run);
    // A queued run's entry; a started run writes its own.
    void setProgress(const RunKey& key, RunPhase phase, std::optional<QString> message);
    void putEntry(const QueuedRun& item, RunPhase phase, const QString& message);
    void removeEntry(const RunKey& key);
    // The key's started run, which the controls are handed to; none before its start and after its ending.
    std::shared_ptr<CoordinatedRun> startedRun(const RunKey& key) const;

    // What the runs ask of their tracker.
    void entryChanged(const RunKey& key) override;
    const AppSettings& settings() const override;
    void freeFolder(const RunKey& key) override;
    QCoro::Task<> waitForFolder(
        RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(QString)> waiting) override;

    // Endings: the run works each out, and the coordinator writes what is not the run's (the destination's
    // status, with what the road learnt), raises the issue, posts the notice the settings allow, keeps the
    // finished entry for 6 s and pumps the queue.
    void ended(const RunKey& key, const RunEnding& ending, const EndingNotice& notice,
        const TransferRoad* learnt) override;
    // Whether the destination's stored last error, written only when a run of it ends, is `error`.
    bool lastEndedWith(const RunKey& key, const std::optional<QString>& error) const;
    // `toldBefore`: the destination's absence was told already.
    void post(const ActiveRun& entry, const EndingNotice& notice, FailureCause cause, bool toldBefore);
    void scheduleRemoval(const RunKey& key);

    // Whether a started run or the restore has not ended yet.
    bool anythingRunning() const;
    // Lets shutdown go on once the last run it stopped has ended.
    void noteEnded();

    ConfigurationStore& m_store;
    HistoryRepository& m_history;
    NotificationService& m_notifications;
    GoogleDriveServices m_drive;
    Clock& m_clock;
    VolumeLane& m_lane;
    // What the restore is reading, which the runs' roads leave for a later prune.
    std::shared_ptr<SnapshotsInUse> m_inUse = std::make_shared<SnapshotsInUse>();
    // Who the runs are as they mark their folders, and what they saw of other writers' marks.
    std::optional<WriterIdentity> m_writer;
    std::shared_ptr<LeaseSightings> m_sightings = std::make_shared<LeaseSightings>();
    RestoreCoordinator* m_restores; // a child of this object

    QHash<RunKey, Run> m_runs;
    // The tickets of the mirror previews under way, abandoned with this object: their roads use its
    // services.
    QList<std::weak_ptr<RunTicket>> m_previews;
    quint64 m_admissions = 0;
    std::optional<CoordinatorIssue> m_issue;
    RunAdmission m_admission;
    bool m_shutDown = false;
    int m_startHolds = 0; // futures still holding every start back
    QList<QPointer<Sleep>> m_shutdownWaits; // ended once nothing runs any more
};

} // namespace mv

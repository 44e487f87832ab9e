#pragma once

#include "coordination/GoogleDriveServices.h"
#include "coordination/QueuedRun.h"
#include "coordination/RunTicket.h"
#include "coordination/RunTracker.h"
#include "coordination/RunWatch.h"
#include "coordination/SnapshotsInUse.h"
#include "coordination/TransferRelay.h"
#include "coordination/TransferRoad.h"
#include "engine/lease/LeaseSightings.h"
#include "engine/run/PreflightFailure.h"
#include "engine/run/RunControlling.h"
#include "engine/run/WriterIdentity.h"
#include "engine/transfer/TransferOutcome.h"
#include "model/ActiveRun.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/BackupRunRecord.h"
#include "model/RunKey.h"
#include "platform/Clock.h"
#include "platform/VolumeLane.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class HistoryRepository;

// One started backup run, from its start to its ending, as a KIO job is: it
// owns its state (what it does, whether a person paused or cancelled it), the
// entry the views show, its ticket (what its road and its waits share with
// it), its lease on the folder, its road (rsync or Drive), the watch over its
// sides and its history row, and carries its attempts (each a preparation and
// a transfer) and the retries and waits between them, up to the one ending it
// reaches. Its tracker, the coordinator, only shows what it reports: that its
// entry changed, when it lets go of its folder and takes it again, and the
// ending it reached, which the tracker writes where the run does not (the
// destination's status, the issue or notice).
//
// What a cancel ends: the checks, and the steps that follow the transfer, once
// the lane finds a side they wait on not answering, the wait for a retry or for
// the folder, the release of the mark once its folder does not answer; a
// transfer under way is told to stop, and the run ends once it has. What the
// steps after a transfer may still do is the run's decision too, made as it is
// cancelled, abandoned, or goes on without them (RunTicket::afterTransfer). The tracker must outlive the run,
// or abandon it first (abandon()); the run lives as long as its own task, whoever else holds it. Main thread
// only.
class CoordinatedRun : public QObject, public std::enable_shared_from_this<CoordinatedRun> {
    Q_OBJECT
public:
    // What a run uses, given by its tracker.
    struct Services {
        RunTracker& tracker;
        HistoryRepository& history;
        Clock& clock;
        VolumeLane& lane; // where the run's work on its folders goes
        GoogleDriveServices drive;
        std::shared_ptr<SnapshotsInUse> inUse; // what restores read, which no run prunes
        std::optional<WriterIdentity> writer; // who the run is as it marks its folder
        std::shared_ptr<LeaseSightings> sightings;
    };

    // The run of `item`, shown from now on by the run as `entry` (its names,
    // and how it stands as it starts); start() starts it, once the tracker
    // holds it.
    static std::shared_ptr<CoordinatedRun> make(QueuedRun item, ActiveRun entry, Services services);
    ~CoordinatedRun() override;
    void start();

    // What the views show of the run, up to and with its ending; written by the
    // run alone, which tells its tracker after each change. Its phase follows
    // from how the run stands (phase()).
    ActiveRun entry() const;

    // The controls, which the run answers as it stands: each says whether it
    // took. A pause holds the transfer, or the one about to start, at any step
    // until the run stops; the entry shows the pause, and what the run waits for
    // meanwhile, until resume().
    bool pause();
    bool resume();
    bool isPaused() const { return m_paused; }
    // The run ends cancelled at its next step, and its entry says it is stopping
    // meanwhile.
    void cancel();
    // Whether the run waits between two attempts, for its retry or its folder:
    // a request for it then goes on with goOn().
    bool waitsToRetry() const;
    // A waiting retry goes on now, with what a later request confirmed.
    void goOn(bool confirmedMirror, std::shared_ptr<const PreparedRun> prepared);
    // The folder the run waits for is free: its retry goes on.
    void wake() { m_ticket->wake(); }
    // Stops the run where it stands, with no ending (a quit that cannot wait, the
    // tracker going): its lease ends, its transfer is told to stop, and what
    // follows the transfer stops at its next step. Answers its row as a
    // cancelled ending would have written it, with what the attempt left.
    BackupRunRecord abandon();
    // A quit that cannot wait for the run: it is abandoned, and its row written
    // as abandon() answers it.
    void quit();

private:
    CoordinatedRun(QueuedRun item, ActiveRun entry, Services services);

    // What the run does; its entry's phase follows from it, from a pause and
    // from a cancel (phase()).
    enum class Step {
        preparing, // an attempt's checks, or its transfer before it reported its start
        running, // the transfer has started
        completing, // what follows the transfer: confirming, finishing and pruning, the mark's release
        waiting, // between attempts: for the retry, or for the folder
        ended, // the run reached its ending
    };

    // How one attempt came out. `runOver`: nothing is left to do, as the attempt
    // ended the run itself or the run was abandoned. `refused`: the checks or the
    // plan found why it cannot start (`refusal`). `outcome`: the transfer's, when
    // one ran, with the failure that came after it.
    struct Attempt {
        enum class End { runOver, cancelled, succeeded, failed, refused };
        End end = End::runOver;
        std::optional<TransferOutcome> outcome;
        std::optional<PreflightFailure> refusal;
    };

    // Attempt after attempt: retries, their waits and the folder wait.
    QCoro::Task<> execute();
    // Whether a refused attempt is tried again after the retry delay, retries
    // left.
    bool triesAgain(const PreflightFailure& refusal, qint64 round) const;
    // One attempt on the road: its preparation, the transfer, and what follows
    // the transfer. Its transfer's lines follow the `opening` lines (its heading
    // last) in the run's log.
    QCoro::Task<Attempt> attempt(QStringList opening);
    // The road's `steps`, watched as a transfer is: steps waiting on a volume
    // the lane finds not answering name its side. None when the run was
    // cancelled once they named it, or abandoned: the run goes on without
    // waiting for them, and they go on by themselves, holding the road, until
    // they return, touching nothing more.
    template <typename T> QCoro::Task<std::optional<T>> watchSteps(QCoro::Task<T> steps);
    // The road's preparation (its checks and plan), and its completeAttempt()
    // (what follows the transfer), each through watchSteps().
    QCoro::Task<std::optional<TransferRoad::Preparation>> watchPreparation();
    QCoro::Task<std::optional<std::expected<void, QString>>> watchCompletion(bool succeeded);
    // Removes the mark of the attempt that ended. A cancelled run waits for that
    // only while its folder answers: then it ends, and the removal is made once
    // the folder answers.
    QCoro::Task<> letGoOfFolder();
    QCoro::Task<> waitBeforeRetry(qint64 delaySeconds);
    // Runs the attempt's transfer as the run's current one: the controls reach it
    // and its news are the entry's figures until it returns. Its outcome, or none
    // when the run was abandoned meanwhile.
    QCoro::Task<std::optional<TransferOutcome>> runTransfer(TransferRoad::Ready ready);
    // The two ends of runTransfer(): the relay returned carries the news;
    // endTransfer() hands over the last of it once the transfer has returned.
    std::shared_ptr<TransferRelay> startTransfer(const TransferRoad::Ready& ready);
    void endTransfer(TransferRelay& relay);
    void handle(const TransferRelay::News& news);
    // News ended a silence the watch had told: the entry says what the transfer
    // does again.
    bool heard(RunProgress& progress);
    // Stops the transfer once another writer took the folder over.
    void stopTakenOver();

    // The entry. The phase it shows: the ending's once ended, else stopping once
    // cancelled, else paused while paused, else the step's.
    RunPhase phase() const;
    // The run goes on to `step`, which says `message`; a paused run says it is
    // paused, or what it waits for while it waits, and a cancelled one that it
    // is stopping.
    void show(Step step, std::optional<QString> message);
    // Shows the step the run is at again, after a pause or a resume.
    void showStep();
    // Shows a new attempt preparing, its figures from 0 on a road that counts
    // ahead.
    void showPreparing();
    // Tells the tracker the entry changed, until the run ended or was abandoned.
    void changed();

    // Writes the row again, as an attempt's log begins or after a failed attempt.
    void keepRow();

    // The endings, one of which ends every run that is not abandoned: each
    // works out its RunEnding and its notice, and end() carries them out.
    void endSucceeded(const TransferOutcome& outcome);
    void endFailed(const TransferOutcome& outcome);
    void endCancelled(const std::optional<TransferOutcome>& outcome);
    // `attempts`: how many attempts were refused, the last with `refusal`.
    void endRefused(const PreflightFailure& refusal, qint64 attempts);
    void endWaitingForDeletions(qint64 count);
    // The lease ends with the run, whichever way it ended, and every ending
    // tells when another writer took its folder over at some point of it.
    void endLease(RunEnding& ending);
    // Writes the row, shows the ending in the entry and hands both to the
    // tracker with the notice; `learnt`: the road of a transfer that ran to its
    // end, which keeps what it learnt in the stored destination.
    void end(const RunEnding& ending, const EndingNotice& notice, const TransferRoad* learnt);

    // What the run backs up where, as it was admitted; what a person confirmed
    // is the ticket's.
    const BackupJob m_job;
    const BackupDestination m_destination;
    const RunTrigger m_trigger;
    const RunKey m_key;
    Services m_services;
    ActiveRun m_entry;
    Step m_step = Step::preparing;
    RunPhase m_endedPhase = RunPhase::completed; // once the step is `ended`
    bool m_paused = false; // by a person: the transfer is held, or starts held
    std::optional<QString> m_waitText; // what the run waits for, while it waits
    std::shared_ptr<RunTicket> m_ticket;
    std::shared_ptr<TransferRoad> m_road;
    std::shared_ptr<RunWatch> m_watch; // a side that keeps the run waiting
    std::shared_ptr<RunControlling> m_transfer; // while a transfer runs
    std::optional<QString> m_startedMessage; // what the entry says once the transfer has started
    std::optional<QString> m_pendingFile; // the last name reported, shown with the next reading
    QPointer<Sleep> m_checksWait; // while the run waits for its checks
    BackupRunRecord m_row; // as last written
    // What the attempt's copy came to, from the copy's end (before its transfer's
    // own tidy) until the run counts it: a quit meanwhile writes it.
    std::optional<TransferOutcome> m_lastOutcome;
};

} // namespace mv

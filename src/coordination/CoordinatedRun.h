#pragma once

#include "coordination/GoogleDriveServices.h"
#include "coordination/QueuedRun.h"
#include "coordination/RunTicket.h"
#include "coordination/RunTracker.h"
#include "coordination/RunWatch.h"
#include "coordination/SnapshotsInUse.h"
#include "coordination/TransferRelay.h"
#include "coordination/TransferRoad.h"
#include "engine/LeaseSightings.h"
#include "engine/RunControlling.h"
#include "engine/WriterIdentity.h"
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
// owns its ticket (what the controls share with it), its lease on the folder,
// its road (rsync or Drive), the watch over its sides and its history row, and
// carries its attempts (each a preparation and a transfer) and the retries and
// waits between them, up to the one ending it reaches. It reports to its
// tracker, the coordinator: what its entry says, when it lets go of its folder,
// and which ending it reached, which the tracker writes.
//
// What a cancel ends: the checks, and the steps that follow the transfer, once
// the lane finds a side they wait on not answering, the wait for a retry or for
// the folder, the release of the mark once its folder does not answer; a
// transfer under way is told to stop, and the run ends once it has. The tracker must outlive the run, or
// abandon it first (abandon()); the run lives as long as its own task, whoever else holds it. Main thread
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

    // The run of `item`, whose entry the tracker shows already; start() starts
    // it, once the tracker holds it.
    static std::shared_ptr<CoordinatedRun> make(QueuedRun item, Services services);
    ~CoordinatedRun() override;
    void start();

    // The controls. A pause holds the transfer, or the one about to start;
    // whether it took.
    bool pause();
    bool resume();
    // The run ends cancelled at its next step, and its entry says it is stopping
    // meanwhile.
    void cancel();
    // A waiting retry goes on now, with what a later request confirmed.
    void goOn(bool confirmedMirror, std::shared_ptr<const PreparedRun> prepared);
    // The folder the run waits for is free: its retry goes on.
    void wake() { m_ticket->wake(); }
    // Stops the run where it stands, with no ending (a quit that cannot wait, the
    // tracker going): its lease ends, its transfer is told to stop, and what
    // follows the transfer stops at its next step. Answers its row as a
    // cancelled ending would have written it, with what the attempt left.
    BackupRunRecord abandon();
    // The tracker writes the ending: the lease ends with the run, and every
    // ending tells when another writer took its folder over at some point of it.
    void concluded(RunEnding& ending);

    bool transferStarted() const { return m_transferStarted; }
    QString preparingMessage() const { return m_road->preparingMessage(); }

private:
    CoordinatedRun(QueuedRun item, Services services);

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
    QCoro::Task<Attempt> attempt(BackupRunRecord record, QStringList opening);
    // The road's preparation, watched as a transfer is: checks waiting on a
    // volume the lane finds not answering name its side. None when the run was
    // cancelled once they named it, or abandoned: the run ends without waiting
    // for them, and they go on by themselves, holding the road, until they return
    // and stop at their next step.
    QCoro::Task<std::optional<TransferRoad::Preparation>> watchPreparation();
    // The road's completeAttempt(), watched as the preparation is. None when the
    // run was cancelled once a side it waits on was named, or abandoned.
    QCoro::Task<std::optional<std::expected<void, QString>>> watchCompletion(bool succeeded, bool copied);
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
    // Shows a new attempt preparing; a paused run keeps showing its pause.
    void showPreparing();
    void setProgress(RunPhase phase, std::optional<QString> message);
    // Stops the transfer once another writer took the folder over.
    void stopTakenOver();
    // Writes the row again, as an attempt's log begins or after a failed attempt.
    void keepRow(const BackupRunRecord& record);

    const QueuedRun m_item;
    const RunKey m_key;
    Services m_services;
    std::shared_ptr<RunTicket> m_ticket;
    std::shared_ptr<TransferRoad> m_road;
    std::shared_ptr<RunWatch> m_watch; // a side that keeps the run waiting
    std::shared_ptr<RunControlling> m_transfer; // while a transfer runs
    bool m_transferStarted = false;
    std::optional<QString> m_startedMessage; // what the entry says once the transfer has started
    std::optional<QString> m_pendingFile; // the last name reported, shown with the next reading
    QPointer<Sleep> m_checksWait; // while the run waits for its checks
    BackupRunRecord m_row; // as last written
    std::optional<TransferOutcome> m_afterTransfer; // while what follows the transfer runs
};

} // namespace mv

#pragma once

#include "coordination/CoordinatorIssue.h"
#include "model/BackupJob.h"
#include "model/RunKey.h"
#include "ui/models/shared/MirrorPrompt.h"

#include <QFuture>
#include <QObject>

#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class BackupCoordinator;
class Clock;
class ConfigurationStore;
class DestinationMonitor;

// What the views ask of jobs and runs: run one job or destination, or all of them (a manual mirror run is
// previewed and, when it would delete anything, confirmed first, one at a time), control a run, turn a job on
// or off, duplicate it, ask to delete it and delete it once confirmed, and show or dismiss the coordinator's
// issue. Lives on the main thread.
class JobActions : public QObject {
    Q_OBJECT
public:
    JobActions(ConfigurationStore& store, BackupCoordinator& coordinator, DestinationMonitor& monitor,
        Clock& clock, QObject* parent = nullptr);

    QCoro::Task<> runJob(BackupJob job);
    QCoro::Task<> requestRun(BackupJob job, BackupDestination destination);
    const std::optional<MirrorPrompt>& mirrorPrompt() const { return m_mirrorPrompt; }
    void setMirrorPrompt(std::optional<MirrorPrompt> prompt);
    // Starts the run the prompt asked about.
    void confirmMirrorRun();
    // A mirror run's preview is under way: every other run request is dropped until it ends.
    bool mirrorCheckInProgress() const { return m_mirrorCheckInProgress; }

    // Every enabled destination of every enabled job, as "Run Now" runs them: the mirror runs are checked
    // one after another, each once the one before is answered.
    void runAll();
    void pauseAll();
    void togglePause(const RunKey& key);
    void cancel(const RunKey& key);

    void toggleJob(const BackupJob& job);
    void duplicateJob(const BackupJob& job);
    // Asks the user to confirm the deletion of `job` (pendingDeletionChanged()); the presenter shows it.
    void askToDelete(const BackupJob& job);
    const std::optional<BackupJob>& pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(std::optional<BackupJob> job);
    // Stops the job's runs and removes it; its passphrases leave the keyring off the main thread, and its
    // history stays.
    void deleteJob(const BackupJob& job);

    const std::optional<CoordinatorIssue>& issue() const;
    void setIssue(std::optional<CoordinatorIssue> issue);
    // Checks every destination's availability again.
    void refreshAvailability();

Q_SIGNALS:
    void mirrorPromptChanged();
    void mirrorCheckInProgressChanged();
    void pendingDeletionChanged();
    void issueChanged();
    // A run the person asked for was refused (its check failed, its job is off, its folder is busy), after
    // issueChanged(): the issue answers the person, who waits for it, and may not wait for a window.
    void requestRefused();

private:
    // Queues a run the person asked for; a refusal is told by requestRefused().
    void enqueueAsked(const BackupJob& job, const BackupDestination& destination, bool confirmedMirror,
        std::shared_ptr<const PreparedRun> prepared = nullptr);
    void setMirrorCheckInProgress(bool inProgress);
    // Starts the check of the next mirror run "Run All" asked for, unless a check or a prompt is under way.
    void checkNextMirrorRun();
    void scheduleNextRuns(const BackupJob& job);

    ConfigurationStore& m_store;
    BackupCoordinator& m_coordinator;
    DestinationMonitor& m_monitor;
    Clock& m_clock;
    std::optional<MirrorPrompt> m_mirrorPrompt;
    bool m_mirrorCheckInProgress = false;
    // The mirror runs of "Run All" waiting for their check, in the order asked; read from the configuration
    // as their turn comes.
    QList<RunKey> m_mirrorRunsToCheck;
    std::optional<BackupJob> m_pendingDeletion;
    QFuture<void> m_passphraseRemoval; // the newest; the worker pool lets it end before the process does
};

} // namespace mv

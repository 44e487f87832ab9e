#include "ui/models/shared/JobActions.h"

#include "coordination/BackupCoordinator.h"
#include "coordination/CoordinationLog.h"
#include "coordination/DestinationMonitor.h"
#include "model/ConfigurationStore.h"
#include "model/EffectiveValues.h"
#include "model/EnabledDestination.h"
#include "model/KeychainService.h"
#include "model/UuidText.h"
#include "platform/Clock.h"
#include "platform/WorkerPool.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace mv {

namespace {

// Clears the mirror-check flag however the request ends: a result, an exception, or the coroutine
// destroyed at shutdown.
class CheckInProgress {
public:
    explicit CheckInProgress(std::function<void(bool)> set)
        : m_set(std::move(set))
    {
        m_set(true);
    }
    ~CheckInProgress() { m_set(false); }
    CheckInProgress(const CheckInProgress&) = delete;
    CheckInProgress& operator=(const CheckInProgress&) = delete;

private:
    std::function<void(bool)> m_set;
};

} // namespace

JobActions::JobActions(ConfigurationStore& store, BackupCoordinator& coordinator, DestinationMonitor& monitor,
    Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_coordinator(coordinator)
    , m_monitor(monitor)
    , m_clock(clock)
{
    connect(&m_coordinator, &BackupCoordinator::issueChanged, this, &JobActions::issueChanged);
    // Once a check or a prompt has ended; queued, so that the next check never starts inside the end of
    // the one before.
    connect(this, &JobActions::mirrorCheckInProgressChanged, this, &JobActions::checkNextMirrorRun,
        Qt::QueuedConnection);
    connect(
        this, &JobActions::mirrorPromptChanged, this, &JobActions::checkNextMirrorRun, Qt::QueuedConnection);
}

QCoro::Task<> JobActions::runJob(BackupJob job)
{
    QPointer<JobActions> self(this);
    for (const BackupDestination& destination : job.destinations) {
        if (!destination.isEnabled)
            continue;
        auto request = requestRun(job, destination);
        co_await request;
        if (!self)
            co_return;
    }
}

QCoro::Task<> JobActions::requestRun(BackupJob job, BackupDestination destination)
{
    // One preview at a time: while one runs, every request is dropped, whatever its mode.
    if (m_mirrorCheckInProgress)
        co_return;
    if (effectiveMode(job, destination) != BackupMode::mirror) {
        enqueueAsked(job, destination, false);
        co_return;
    }
    QPointer<JobActions> self(this);
    const CheckInProgress check([self](bool inProgress) {
        if (self)
            self->setMirrorCheckInProgress(inProgress);
    });
    auto previewing = m_coordinator.previewMirror(job, destination);
    const std::expected<MirrorCheck, CoordinatorIssue> checked = co_await previewing;
    if (!self)
        co_return;
    if (!checked) {
        m_coordinator.setIssue(checked.error());
        Q_EMIT requestRefused();
    } else if (checked->preview.totalDeletions != 0) {
        setMirrorPrompt(
            MirrorPrompt { QUuid::createUuid(), job, destination, checked->preview, checked->prepared });
    } else {
        // Confirmed with what the preview showed, nothing: an attempt that would delete something asks.
        enqueueAsked(job, destination, true, checked->prepared);
    }
}

void JobActions::enqueueAsked(const BackupJob& job, const BackupDestination& destination,
    bool confirmedMirror, std::shared_ptr<const PreparedRun> prepared)
{
    const std::optional<QUuid> before = issue() ? std::optional(issue()->id) : std::nullopt;
    m_coordinator.enqueue(job, destination, RunTrigger::manual, confirmedMirror, std::move(prepared));
    if (issue() && issue()->id != before)
        Q_EMIT requestRefused();
}

void JobActions::confirmMirrorRun()
{
    if (!m_mirrorPrompt)
        return;
    const MirrorPrompt prompt = *std::exchange(m_mirrorPrompt, std::nullopt);
    Q_EMIT mirrorPromptChanged();
    enqueueAsked(prompt.job, prompt.destination, true, prompt.prepared);
}

void JobActions::setMirrorPrompt(std::optional<MirrorPrompt> prompt)
{
    if (prompt == m_mirrorPrompt)
        return;
    m_mirrorPrompt = std::move(prompt);
    Q_EMIT mirrorPromptChanged();
}

void JobActions::setMirrorCheckInProgress(bool inProgress)
{
    if (inProgress == m_mirrorCheckInProgress)
        return;
    m_mirrorCheckInProgress = inProgress;
    Q_EMIT mirrorCheckInProgressChanged();
}

void JobActions::deleteJob(const BackupJob& job)
{
    for (const BackupDestination& destination : job.destinations)
        m_coordinator.cancel(job.id, destination.id);
    m_store.deleteJob(job.id);
    // One keyring call a destination, each of which may wait for the Secret Service: never on this thread.
    QList<QUuid> destinations;
    for (const BackupDestination& destination : job.destinations)
        destinations.append(destination.id);
    m_passphraseRemoval = WorkerPool::run([destinations] {
        for (const QUuid& id : destinations) {
            // A passphrase left behind would outlive its destination unseen: say so where it can be found.
            if (!KeychainService::deletePassphrase(id))
                qCWarning(coordinationLog).noquote()
                    << "The SSH passphrase of" << uuidText(id) << "could not be removed from the keyring";
        }
    });
}

void JobActions::toggleJob(const BackupJob& job)
{
    std::optional<BackupJob> stored = m_store.job(job.id);
    if (!stored)
        return;
    stored->isEnabled = !stored->isEnabled;
    m_store.replaceJob(*stored);
    // Turned off, a job keeps its destinations' next runs; turned on, they are due from now.
    if (!job.isEnabled)
        scheduleNextRuns(job);
}

void JobActions::duplicateJob(const BackupJob& job)
{
    if (const std::optional<BackupJob> copy = m_store.duplicateJob(job.id))
        scheduleNextRuns(*copy);
}

void JobActions::scheduleNextRuns(const BackupJob& job)
{
    const QDateTime now = m_clock.now();
    for (const BackupDestination& destination : job.destinations) {
        const BackupSchedule& schedule = effectiveSchedule(job, destination);
        if (schedule.kind == ScheduleKind::manual)
            continue;
        const std::optional<QDateTime> next = schedule.nextRun(now, QTimeZone::systemTimeZone());
        m_store.updateDestination(
            job.id, destination.id, [&next](BackupDestination& changed) { changed.nextRun = next; });
    }
}

void JobActions::runAll()
{
    const QList<BackupJob> jobs = m_store.config().jobs;
    for (const auto& [job, destination] : enabledDestinations(jobs)) {
        const RunKey key { job.id, destination.id };
        // Asked for again while it waits for its check or its answer, a mirror run is asked about once.
        const bool prompted
            = m_mirrorPrompt && RunKey { m_mirrorPrompt->job.id, m_mirrorPrompt->destination.id } == key;
        if (effectiveMode(job, destination) != BackupMode::mirror)
            enqueueAsked(job, destination, false);
        else if (!prompted && !m_mirrorRunsToCheck.contains(key))
            m_mirrorRunsToCheck.append(key);
    }
    checkNextMirrorRun();
}

void JobActions::checkNextMirrorRun()
{
    while (!m_mirrorCheckInProgress && !m_mirrorPrompt && !m_mirrorRunsToCheck.isEmpty()) {
        const RunKey key = m_mirrorRunsToCheck.takeFirst();
        // A job or destination removed or turned off meanwhile is not run.
        const std::optional<BackupJob> job = m_store.job(key.jobID);
        if (!job || !job->isEnabled)
            continue;
        const BackupDestination* destination = job->destination(key.destinationID);
        if (!destination || !destination->isEnabled)
            continue;
        // Followed through the check's flag and the prompt, whose changes call this again.
        QCoro::Task<> started = requestRun(*job, *destination);
    }
}

void JobActions::pauseAll()
{
    m_coordinator.pauseAll();
}

void JobActions::togglePause(const RunKey& key)
{
    m_coordinator.togglePause(key.jobID, key.destinationID);
}

void JobActions::cancel(const RunKey& key)
{
    m_coordinator.cancel(key.jobID, key.destinationID);
}

void JobActions::askToDelete(const BackupJob& job)
{
    setPendingDeletion(job);
}

void JobActions::setPendingDeletion(std::optional<BackupJob> job)
{
    if (job == m_pendingDeletion)
        return;
    m_pendingDeletion = std::move(job);
    Q_EMIT pendingDeletionChanged();
}

const std::optional<CoordinatorIssue>& JobActions::issue() const
{
    return m_coordinator.issue();
}

void JobActions::setIssue(std::optional<CoordinatorIssue> issue)
{
    m_coordinator.setIssue(std::move(issue));
}

void JobActions::refreshAvailability()
{
    m_monitor.refresh();
}

} // namespace mv

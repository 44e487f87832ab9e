/*
 * Keeps every status the views show as a snapshot, recomputed from the configuration, the run
 * list, the destination monitor, the Google account, the history's totals and the clock. Each
 * source's change, and a timer every 30 seconds, requests a full update through one coalesced
 * call, so a burst of signals costs a single recomputation. A run's figures alone go through a
 * second coalesced call that refreshes only the bytes and the aggregate. update derives the new
 * statuses through StatusDerivations, swaps them in, and signals only what differs from the
 * previous snapshot, then agesChanged on every pass.
 */
#include "ui/models/shared/StatusBoard.h"

#include "coordination/DestinationMonitor.h"
#include "coordination/StatusDerivations.h"
#include "google/GoogleAuthManager.h"
#include "google/GoogleCredentialStore.h"
#include "model/ConfigurationStore.h"
#include "model/EffectiveValues.h"
#include "platform/Clock.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/StoredErrorText.h"

namespace mv {

namespace {

// Enabled destinations of enabled jobs whose runs start without a person.
int automaticDestinations(const QList<BackupJob>& jobs)
{
    // A destination counts only when it and its job are both enabled and its effective schedule is
    // not manual: a disabled job with three enabled, scheduled destinations adds 0.
    int count = 0;
    for (const BackupJob& job : jobs) {
        for (const BackupDestination& destination : job.destinations) {
            if (job.isEnabled && destination.isEnabled
                && effectiveSchedule(job, destination).kind != ScheduleKind::manual)
                ++count;
        }
    }
    return count;
}

// A status's detail may be a destination's stored last error.
DestinationDisplayStatus shown(DestinationDisplayStatus status)
{
    // The detail is masked again, and an empty one becomes none, before any view reads it.
    status.detail = StoredErrorText::shown(status.detail);
    return status;
}

} // namespace

StatusBoard::StatusBoard(ConfigurationStore& store, ActiveRunsModel& runs, DestinationMonitor& monitor,
    GoogleAuthManager& googleAuth, GoogleCredentialStore& googleCredentials, HistoryFeed& history,
    Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_runs(runs)
    , m_monitor(monitor)
    , m_googleAuth(googleAuth)
    , m_googleCredentials(googleCredentials)
    , m_history(history)
    , m_clock(clock)
    , m_update(this, [this] { update(); })
    , m_updateFigures(this, [this] { updateFigures(); })
{
    // All these sources share the same request, so several signals within one turn of the event
    // loop lead to one update.
    const auto request = [this] { m_update.request(); };
    connect(&m_store, &ConfigurationStore::changed, this, request);
    connect(&m_runs, &ActiveRunsModel::runAdded, this, request);
    connect(&m_runs, &ActiveRunsModel::runStateChanged, this, request);
    // A run's figures move only the aggregate's share and the bytes moved: the rest waits for a change.
    connect(&m_runs, &ActiveRunsModel::runFiguresChanged, this, [this] { m_updateFigures.request(); });
    connect(&m_runs, &ActiveRunsModel::runRemoved, this, request);
    connect(&m_monitor, &DestinationMonitor::changed, this, request);
    connect(&m_googleAuth, &GoogleAuthManager::changed, this, request);
    connect(&m_history, &HistoryFeed::changed, this, request);
    // The timer fires whether or not anything else changed, so update runs again and every
    // relative time on screen moves on.
    m_minute.setInterval(std::chrono::seconds(30));
    connect(&m_minute, &QTimer::timeout, this, request);
    m_minute.start();
    // The first update runs at once, so the accessors hold real statuses as soon as the
    // constructor returns.
    update();
}

DestinationDisplayStatus StatusBoard::jobStatus(const QUuid& jobID) const
{
    // A job ID that is not in the hash gives a default-constructed status.
    return m_jobStatuses.value(jobID);
}

DestinationDisplayStatus StatusBoard::destinationStatus(const QUuid& jobID, const QUuid& destinationID) const
{
    return m_destinationStatuses.value({ jobID, destinationID });
}

const QHash<DestinationRef, Availability>& StatusBoard::availability() const
{
    return m_monitor.availability();
}

void StatusBoard::update()
{
    const QList<ActiveRun> runs = m_runs.rows();
    const QList<ActiveRun> live = m_runs.liveRuns();
    const QList<BackupJob>& jobs = m_store.config().jobs;
    // One moment serves both the derivation and moment(), so every age told from it agrees with
    // the statuses.
    m_moment = m_clock.now();
    const StatusDerivations derive(
        { jobs, runs, live, m_monitor.availability(), googleAccount(), m_history.stats(), m_moment });

    QHash<QUuid, DestinationDisplayStatus> jobStatuses;
    QHash<std::pair<QUuid, QUuid>, DestinationDisplayStatus> destinationStatuses;
    for (const BackupJob& job : jobs) {
        jobStatuses.insert(job.id, shown(derive.jobStatus(job)));
        for (const BackupDestination& destination : job.destinations)
            destinationStatuses.insert(
                { job.id, destination.id }, shown(derive.destinationStatus(job, destination)));
    }
    const QList<JobDestination> destinations = derive.allDestinations();
    const Summary summary { derive.activeJobCount(), derive.enabledJobCount(), int(destinations.size()),
        automaticDestinations(jobs), derive.lastSuccessfulBackup(), derive.totalTransferred() };
    const AggregateStatus aggregate = derive.aggregateStatus();

    // std::exchange stores the new snapshot and keeps the old one for comparison. Only the new
    // keys are walked below, so a job that was removed emits no jobStatusChanged.
    const QHash<QUuid, DestinationDisplayStatus> oldJobs = std::exchange(m_jobStatuses, jobStatuses);
    const QHash<std::pair<QUuid, QUuid>, DestinationDisplayStatus> oldDestinations
        = std::exchange(m_destinationStatuses, destinationStatuses);
    const bool destinationsChanged = destinations != m_destinations;
    m_destinations = destinations;
    if (destinationsChanged)
        Q_EMIT this->destinationsChanged();
    // A key with no old entry, such as a job just added, counts as changed.
    for (auto it = m_jobStatuses.cbegin(); it != m_jobStatuses.cend(); ++it) {
        const auto old = oldJobs.constFind(it.key());
        if (old == oldJobs.cend() || *old != *it)
            Q_EMIT jobStatusChanged(it.key());
    }
    for (auto it = m_destinationStatuses.cbegin(); it != m_destinationStatuses.cend(); ++it) {
        const auto old = oldDestinations.constFind(it.key());
        if (old == oldDestinations.cend() || *old != *it)
            Q_EMIT destinationStatusChanged(it.key().first, it.key().second);
    }
    // The summary and aggregate signals come after the per-item ones; agesChanged follows on every
    // update, even when nothing else changed.
    takeFigures(aggregate, summary);
    Q_EMIT agesChanged();
}

void StatusBoard::updateFigures()
{
    const QList<ActiveRun> runs = m_runs.rows();
    const QList<ActiveRun> live = m_runs.liveRuns();
    const StatusDerivations derive({ m_store.config().jobs, runs, live, m_monitor.availability(),
        googleAccount(), m_history.stats(), m_clock.now() });
    // Counts and the last success are kept from the last full update and only the bytes are
    // replaced, so figures alone never raise summaryChanged. m_moment stays as it was, and no ages
    // are told again.
    Summary summary = m_summary;
    summary.totalTransferred = derive.totalTransferred();
    takeFigures(derive.aggregateStatus(), summary);
}

void StatusBoard::takeFigures(const AggregateStatus& aggregate, const Summary& summary)
{
    // The old counts take the new bytes before being compared, so summaryChanged answers only for
    // counts and last success. If only the bytes go from 100 to 200, transferredChanged fires and
    // summaryChanged does not.
    Summary counts = std::exchange(m_summary, summary);
    const bool transferredChanged = counts.totalTransferred != summary.totalTransferred;
    counts.totalTransferred = summary.totalTransferred;
    const bool summaryChanged = counts != summary;
    const bool aggregateChanged = std::exchange(m_aggregate, aggregate) != aggregate;
    if (summaryChanged)
        Q_EMIT this->summaryChanged();
    if (transferredChanged)
        Q_EMIT this->transferredChanged();
    if (aggregateChanged)
        Q_EMIT this->aggregateChanged();
}

GoogleAccountState StatusBoard::googleAccount() const
{
    // The first field is whether Google is configured. The second holds only when an account is
    // known and a refresh token is cached as well.
    return { m_googleAuth.isConfigured(),
        m_googleAuth.account().has_value()
            && m_googleCredentials.cachedValue(QString(GoogleCredentialStore::refreshToken)).has_value() };
}

} // namespace mv

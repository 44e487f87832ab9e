/*
 * Derives the views' statuses from sources passed by reference, keeping no state of its own
 * between reads. For one destination, destinationStatus() lets a run's phase win, then a disabled
 * job or destination, then the Google account, then availability, and finally the stored last
 * result. jobStatus() folds a job's destination statuses by priority. aggregateStatus() sums up
 * every job, with active runs ahead of stored results. The counts and totals add the active runs'
 * live figures to the history's stored ones.
 */
#include "coordination/StatusDerivations.h"

#include "model/Format.h"

#include <QSet>

#include <algorithm>

namespace mv {

namespace {

// Each phase maps to one display kind; only the queued phase carries a message of its own.
DestinationDisplayStatus livePhase(RunPhase phase)
{
    switch (phase) {
    case RunPhase::queued:
        return { StatusKind::queued, QStringLiteral("Waiting for a free slot") };
    case RunPhase::preparing:
        return { StatusKind::preparing };
    case RunPhase::running:
        return { StatusKind::copying };
    case RunPhase::paused:
        return { StatusKind::paused };
    case RunPhase::cancelling:
        return { StatusKind::stopping };
    case RunPhase::waiting:
        return { StatusKind::waiting };
    case RunPhase::completed:
        return { StatusKind::copied };
    case RunPhase::failed:
        return { StatusKind::failed };
    case RunPhase::cancelled:
        return { StatusKind::cancelled };
    }
    Q_UNREACHABLE();
    return {};
}

// Failed, cancelled, interrupted and skipped results carry the stored error along; a skipped run
// shows as needing review, a missed one without an error.
DestinationDisplayStatus lastResult(const BackupDestination& destination, const QDateTime& now)
{
    if (!destination.lastResult)
        return { StatusKind::notRunYet };
    const std::optional<QString>& error = destination.lastError;
    switch (*destination.lastResult) {
    case RunResult::failed:
        return { StatusKind::failed, error };
    case RunResult::cancelled:
        return { StatusKind::cancelled, error };
    case RunResult::interrupted:
        return { StatusKind::interrupted, error };
    case RunResult::missed:
        return { StatusKind::missed };
    case RunResult::skipped:
        return { StatusKind::needsReview, error };
    // A stored running result reads as a success: up to date with the time since the last success,
    // or ready when no success was ever recorded.
    case RunResult::success:
    case RunResult::running:
        if (!destination.lastSuccess)
            return { StatusKind::ready };
        return { StatusKind::upToDate,
            QStringLiteral("Last copied ") + Format::relative(destination.lastSuccess, now) };
    }
    Q_UNREACHABLE();
    return {};
}

// A job with no destinations, or only disabled ones, never counts as enabled, even when the job
// itself is.
bool hasEnabledDestination(const BackupJob& job)
{
    return job.isEnabled
        && std::any_of(job.destinations.cbegin(), job.destinations.cend(),
            [](const BackupDestination& destination) { return destination.isEnabled; });
}

// Queued, paused, waiting and ended phases are not under way; aggregateStatus() names the job
// whose run is under way.
bool isUnderWay(RunPhase phase)
{
    return phase == RunPhase::preparing || phase == RunPhase::running || phase == RunPhase::cancelling;
}

} // namespace

StatusDerivations::StatusDerivations(const Sources& sources)
    : m_sources(sources)
{
}

AggregateStatus StatusDerivations::aggregateStatus() const
{
    using Kind = AggregateStatus::Kind;
    // No jobs at all wins over everything, active runs included.
    if (m_sources.jobs.isEmpty())
        return AggregateStatus::of(Kind::empty);

    const QList<ActiveRun>& active = m_sources.activeRuns;
    if (!active.isEmpty()) {
        const auto phaseIs
            = [](auto test) { return [test](const ActiveRun& run) { return test(run.progress.phase); }; };
        // One paused run makes the whole status paused, named after the first paused run in start
        // order.
        if (const auto paused = std::find_if(active.cbegin(), active.cend(),
                phaseIs([](RunPhase phase) { return phase == RunPhase::paused; }));
            paused != active.cend())
            return AggregateStatus::paused(paused->jobName);
        const auto working = std::find_if(active.cbegin(), active.cend(), phaseIs(isUnderWay));
        // When no run is preparing, running or cancelling (all queued or waiting, say), the status
        // is running with no fraction, named after the oldest active run.
        if (working == active.cend())
            return AggregateStatus::running(std::nullopt, active.first().jobName);
        // A plain mean over the runs that report a fraction, not weighted by size: runs at 0.2 and
        // 0.6 plus one with none give 0.4.
        double sum = 0;
        int counted = 0;
        for (const ActiveRun& run : active) {
            if (run.progress.fraction) {
                sum += *run.progress.fraction;
                ++counted;
            }
        }
        return AggregateStatus::running(
            counted > 0 ? std::optional(sum / counted) : std::nullopt, working->jobName);
    }

    // With nothing active, the status is disabled only when no job has an enabled destination.
    if (std::none_of(m_sources.jobs.cbegin(), m_sources.jobs.cend(), hasEnabledDestination))
        return AggregateStatus::of(Kind::disabled);

    bool failed = false;
    bool skipped = false;
    bool anyResult = false;
    bool anySuccess = false;
    for (const BackupJob& job : m_sources.jobs) {
        for (const BackupDestination& destination : job.destinations) {
            // Any offline destination, enabled or not, returns offline at once, ahead of every
            // stored result.
            if (availabilityOf(job, destination).isOffline())
                return AggregateStatus::of(Kind::offline);
            failed |= destination.lastResult == RunResult::failed;
            skipped |= destination.lastResult == RunResult::skipped;
            anyResult |= destination.lastResult.has_value();
            anySuccess |= destination.lastSuccess.has_value();
        }
    }
    // Then a failed result, then a skipped one (waiting), then no result anywhere (ready);
    // otherwise idle if any destination ever succeeded, else waiting, so destinations that were
    // only ever cancelled give waiting.
    if (failed)
        return AggregateStatus::of(Kind::failed);
    if (skipped)
        return AggregateStatus::of(Kind::waiting);
    if (!anyResult)
        return AggregateStatus::of(Kind::ready);
    return AggregateStatus::of(anySuccess ? Kind::idle : Kind::waiting);
}

DestinationDisplayStatus StatusDerivations::destinationStatus(
    const BackupJob& job, const BackupDestination& destination) const
{
    // Looks in the runs list, not activeRuns, so a finished run still shows its ending phase; a
    // run wins even over a disabled job.
    if (const ActiveRun* run = runOf(job, destination))
        return livePhase(run->progress.phase);
    if (!job.isEnabled || !destination.isEnabled)
        return { StatusKind::off };
    // The account is checked before availability, so a missing client or sign-in shows instead of
    // offline.
    if (destination.kind == DestinationKind::googleDrive) {
        if (!m_sources.google.isConfigured)
            return { StatusKind::setUpGoogle, QStringLiteral("Import the OAuth client JSON in Settings.") };
        if (!m_sources.google.isSignedIn)
            return { StatusKind::signInNeeded, QStringLiteral("Sign in with Google in Settings.") };
    }
    if (const Availability availability = availabilityOf(job, destination); availability.isOffline())
        return { StatusKind::offline, availability.reason };
    return lastResult(destination, m_sources.now);
}

DestinationDisplayStatus StatusDerivations::jobStatus(const BackupJob& job) const
{
    if (job.destinations.isEmpty())
        return { StatusKind::noDestination };
    QList<DestinationDisplayStatus> statuses;
    statuses.reserve(job.destinations.size());
    for (const BackupDestination& destination : job.destinations)
        statuses.append(destinationStatus(job, destination));

    const auto firstWhere = [&statuses](auto test) -> std::optional<DestinationDisplayStatus> {
        const auto found = std::find_if(statuses.cbegin(), statuses.cend(), test);
        return found == statuses.cend() ? std::nullopt : std::optional(*found);
    };
    const auto kindIs = [](std::initializer_list<StatusKind> kinds) {
        return [kinds](const DestinationDisplayStatus& status) {
            return std::find(kinds.begin(), kinds.end(), status.kind) != kinds.end();
        };
    };
    // pulsing() decides which kinds besides paused and queued count as in progress.
    const auto inProgress = [&kindIs](const DestinationDisplayStatus& status) {
        return status.pulsing() || kindIs({ StatusKind::paused, StatusKind::queued })(status);
    };
    // In destination order and by priority: anything in progress, then failed or needing review,
    // then offline; [upToDate, failed, copying] gives copying.
    if (auto found = firstWhere(inProgress))
        return *found;
    if (auto found = firstWhere(kindIs({ StatusKind::failed, StatusKind::needsReview })))
        return *found;
    if (auto found = firstWhere(kindIs({ StatusKind::offline })))
        return *found;
    // Only when every destination is up to date does the job say so, without the "Last copied"
    // text; otherwise the first destination's status stands, so [upToDate, off] gives that first
    // upToDate with its text.
    if (std::all_of(statuses.cbegin(), statuses.cend(), kindIs({ StatusKind::upToDate })))
        return { StatusKind::upToDate };
    return statuses.first();
}

int StatusDerivations::activeJobCount() const
{
    // Counts distinct jobs: two destinations of one job running together count once.
    QSet<QUuid> jobs;
    for (const ActiveRun& run : m_sources.activeRuns)
        jobs.insert(run.key.jobID);
    return int(jobs.size());
}

int StatusDerivations::enabledJobCount() const
{
    return int(std::count_if(m_sources.jobs.cbegin(), m_sources.jobs.cend(), hasEnabledDestination));
}

std::optional<QDateTime> StatusDerivations::lastSuccessfulBackup() const
{
    // Starts from the history's latest success and takes any later one stored on a destination.
    std::optional<QDateTime> latest = m_sources.historyStats.lastSuccess;
    for (const BackupJob& job : m_sources.jobs) {
        for (const BackupDestination& destination : job.destinations) {
            if (destination.lastSuccess && (!latest || *destination.lastSuccess > *latest))
                latest = destination.lastSuccess;
        }
    }
    return latest;
}

qint64 StatusDerivations::totalTransferred() const
{
    // The history's stored total plus the bytes the active runs have moved so far.
    qint64 total = m_sources.historyStats.totalBytes;
    for (const ActiveRun& run : m_sources.activeRuns)
        total += run.progress.bytesTransferred;
    return total;
}

QList<JobDestination> StatusDerivations::allDestinations() const
{
    QList<JobDestination> pairs;
    for (const BackupJob& job : m_sources.jobs) {
        for (const BackupDestination& destination : job.destinations)
            pairs.append({ job, destination });
    }
    return pairs;
}

const ActiveRun* StatusDerivations::runOf(const BackupJob& job, const BackupDestination& destination) const
{
    const auto found
        = std::find_if(m_sources.runs.cbegin(), m_sources.runs.cend(), [&](const ActiveRun& run) {
              return run.key.jobID == job.id && run.key.destinationID == destination.id;
          });
    // Points into the runs list, valid only while that list is unchanged.
    return found == m_sources.runs.cend() ? nullptr : &*found;
}

Availability StatusDerivations::availabilityOf(
    const BackupJob& job, const BackupDestination& destination) const
{
    // A pair the monitor has not reported reads as Availability::unknown().
    return m_sources.availability.value({ job.id, destination.id }, Availability::unknown());
}

} // namespace mv

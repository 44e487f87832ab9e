#include "model/BackupJob.h"

#include <algorithm>

namespace mv {

BackupJob BackupJob::create(const QDateTime& now)
{
    BackupJob job;
    job.id = QUuid::createUuid();
    job.createdAt = now.toUTC();
    return job;
}

namespace {

// Searched through the list as given: a mutable list detaches from its other copies before it answers a
// destination that may be changed.
template <typename Destinations> auto* destinationIn(Destinations& destinations, const QUuid& id)
{
    const auto found = std::ranges::find(destinations, id, &BackupDestination::id);
    return found == destinations.end() ? nullptr : &*found;
}

} // namespace

const BackupDestination* BackupJob::destination(const QUuid& id) const
{
    return destinationIn(destinations, id);
}

BackupDestination* BackupJob::destination(const QUuid& id)
{
    return destinationIn(destinations, id);
}

std::optional<QDateTime> BackupJob::lastActivity() const
{
    std::optional<QDateTime> latest;
    for (const BackupDestination& destination : destinations) {
        // A destination's last success speaks for it even when a later attempt failed.
        const std::optional<QDateTime> activity
            = destination.lastSuccess ? destination.lastSuccess : destination.lastAttempt;
        if (activity && (!latest || *activity > *latest))
            latest = activity;
    }
    return latest;
}

} // namespace mv

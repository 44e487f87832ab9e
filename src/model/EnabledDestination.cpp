/*
 * Pairs each enabled destination with its job, in job order and then destination order, skipping
 * every destination of a disabled job.
 */
#include "model/EnabledDestination.h"

namespace mv {

std::vector<EnabledDestination> enabledDestinations(const QList<BackupJob>& jobs)
{
    std::vector<EnabledDestination> enabled;
    for (const BackupJob& job : jobs) {
        if (!job.isEnabled)
            continue;
        for (const BackupDestination& destination : job.destinations) {
            if (destination.isEnabled)
                enabled.push_back({ job, destination });
        }
    }
    return enabled;
}

} // namespace mv

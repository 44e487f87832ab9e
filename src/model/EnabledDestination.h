#pragma once

#include "model/BackupDestination.h"
#include "model/BackupJob.h"

#include <QList>

#include <vector>

namespace mv {

// A destination that runs, with its job: both are switched on. Refers into the list of jobs it was taken
// from, so it is valid while that list is unchanged.
struct EnabledDestination {
    const BackupJob& job;
    const BackupDestination& destination;
};

// Each enabled destination of each enabled job, the jobs in their order and each job's destinations in its.
std::vector<EnabledDestination> enabledDestinations(const QList<BackupJob>& jobs);

} // namespace mv

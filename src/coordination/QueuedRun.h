#pragma once

#include "coordination/PreparedRun.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/Enumerations.h"

#include <memory>
#include <optional>

namespace mv {

// A run admitted and not yet started, with copies of its job and destination taken at admission.
struct QueuedRun {
    BackupJob job;
    BackupDestination destination;
    RunTrigger trigger = RunTrigger::manual;
    bool confirmedMirror = false;
    std::shared_ptr<const PreparedRun> prepared; // what the preview a person confirmed prepared, if any
    std::optional<RunResult> previousResult; // the destination's lastResult before it was queued
};

} // namespace mv

#pragma once

#include "engine/run/MirrorPreview.h"
#include "engine/run/PreflightFailure.h"
#include "platform/VolumeLane.h"

#include <expected>

#include <qcoro/qcorotask.h>

namespace mv {

struct RunPlan;

// Answers, before a mirror run deletes anything, which files it would delete.
namespace MirrorPreviewService {

// Runs the plan's own rsync command as a dry run, on the thread pool, in the destination folder the plan
// found (opened through `lane`), and collects the deletions it reports. Its log stays in the Logs folder only
// when the preview fails. Never throws.
QCoro::Task<std::expected<MirrorPreview, PreflightFailure>> preview(
    RunPlan plan, VolumeLane& lane = VolumeLane::shared());

// The plan as the preview runs it: a dry run that itemizes what it would change. It writes nothing, so it
// needs no temporary folder, and on a server nothing to make or tidy one.
RunPlan dryRun(RunPlan plan);

} // namespace MirrorPreviewService
} // namespace mv

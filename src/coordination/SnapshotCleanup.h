#pragma once

#include "coordination/AfterTransfer.h"
#include "coordination/SnapshotsInUse.h"
#include "engine/run/RunPlan.h"
#include "platform/VolumeLane.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// Removing snapshot trees unlinks every file they hold, which takes long on a slow disk: every step runs on
// a worker, through the run's lane, while the main thread stays free.
namespace mv::SnapshotCleanup {

// What the run lets these steps still do (AfterTransfer): once it no longer waits for them (it ended while
// the destination did not answer, or the program quits), a step that has not begun never begins, and one
// under way writes nothing more that it can still leave, so an unfinished snapshot stays for the next run to
// remove.
using Allowed = std::shared_ptr<const AfterTransfer>;

// After a versioned transfer to a drive or share that succeeded: notes the new snapshot as finished. Fails
// with why it could not be; the run has then failed, as an unfinished snapshot is never a version.
QCoro::Task<std::expected<void, QString>> finishSnapshot(RunPlan plan, Allowed allowed, VolumeLane& lane);

// Once the new snapshot is finished: removes the snapshots beyond the plan's retention, never the new one
// nor one a restore is reading (`inUse`), which a later run prunes. Answers those kept for a restore, or
// fails with why nothing more was removed when the folder refused it.
QCoro::Task<std::expected<QStringList, QString>> pruneAfterSuccess(
    RunPlan plan, std::shared_ptr<SnapshotsInUse> inUse, Allowed allowed, VolumeLane& lane);

// After a versioned attempt that failed or was cancelled: removes the partial snapshot it made, so it can
// never count as a kept version. Answers the snapshot removed, or none when the attempt made none. Fails
// with why a snapshot could not be removed or seen, which is logged too; it is left, noted unfinished, for
// the next run to remove.
QCoro::Task<std::expected<std::optional<QString>, QString>> discardUnfinished(
    RunPlan plan, Allowed allowed, VolumeLane& lane);

} // namespace mv::SnapshotCleanup

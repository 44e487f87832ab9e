#pragma once

#include "engine/lease/FolderLease.h"
#include "engine/run/PreflightFailure.h"
#include "engine/run/RunPlan.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "platform/VolumeLane.h"

#include <QDateTime>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv::PreflightService {

// The checks made before every rsync run to a drive, a share or an SSH server. They stop at the first
// problem, before anything is written there, and otherwise give the run's plan.

inline constexpr char writeTestFileName[] = ".marrowVale-write-test";
// Below this many free bytes a destination counts as nearly full.
inline constexpr qint64 minimumFreeBytes = 10 * 1024 * 1024;

// The plan of the run, or why it cannot start. `now` names the snapshot of a versioned run. The file-system
// checks and the rsync version probe run on a worker thread.
// A run that writes passes its `lease`: its mark is taken in the destination folder once that folder is
// there, before anything else is written in it (a versioned run's tidy, its snapshot), and a versioned run is
// refused in a folder that keeps someone else's versions. A destination folder that is not the user's, where
// others may rename what she keeps, is refused before that, on a drive, a share and a server alike
// (SharedDestination): nothing is written there. It stays held when the checks fail after taking
// it: the caller lets go of it after the attempt. Checks that return after the lease has ended write nothing.
// The checks go through `lane`; those not started yet once `wanted` answers false never start, and the run
// is refused.
QCoro::Task<std::expected<RunPlan, PreflightFailure>> check(BackupJob job, BackupDestination destination,
    AppSettings settings, QDateTime now, std::shared_ptr<FolderLease> lease = {},
    VolumeLane& lane = VolumeLane::shared(), std::function<bool()> wanted = {});

// After a transfer to a drive or share: fails with why the destination is no longer where the checks found
// it (its folder is gone, or another volume is mounted there), naming it; succeeds when it is still there,
// and always for SSH. The checks run on a worker, through `lane`.
QCoro::Task<std::expected<void, QString>> confirmDestination(RunPlan plan, VolumeLane& lane);

// `path` itself or the nearest of its parents that exists, testing at most 12 paths; none past that, or
// once the root is reached without finding one.
std::optional<QString> nearestExistingAncestor(const QString& path);

// Writes and removes a small file in `folder`; fails with "Destination is not writable" when it cannot.
std::expected<void, PreflightFailure> writeTest(const QString& folder);

} // namespace mv::PreflightService

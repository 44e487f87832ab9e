#include "coordination/SnapshotCleanup.h"

#include "coordination/CoordinationLog.h"
#include "engine/VersionedStore.h"

#include <QFileInfo>

#include <qcoro/qcorofuture.h>

namespace mv::SnapshotCleanup {

namespace {

bool makesLocalSnapshots(const RunPlan& plan)
{
    return plan.mode == BackupMode::versioned && !plan.targetIsRemote && plan.snapshotPath;
}

// What was asked of a folder the lane did not get to: its run's lane is gone with the program.
template <typename T>
std::expected<T, QString> answered(const VolumeAnswer<std::expected<T, QString>>& answer)
{
    if (!answer)
        return std::unexpected(answer.error().sentence());
    return *answer;
}

} // namespace

QCoro::Task<std::expected<void, QString>> finishSnapshot(RunPlan plan, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return {};
    // A version from now on: counted by the pruning that follows, and kept by the next run.
    QFuture<VolumeAnswer<std::expected<void, QString>>> finishing = lane.run(
        { plan.targetPath }, [plan] { return VersionedStore::finishSnapshot(*plan.snapshotPath); },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<void, QString>> finished = co_await finishing;
    co_return answered(finished);
}

QCoro::Task<std::expected<QStringList, QString>> pruneAfterSuccess(
    RunPlan plan, std::shared_ptr<SnapshotsInUse> inUse, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return QStringList {};
    QFuture<VolumeAnswer<std::expected<QStringList, QString>>> pruning = lane.run(
        { plan.targetPath },
        [plan, inUse]() -> std::expected<QStringList, QString> {
            QStringList taken;
            QStringList read;
            const auto mayRemove = [&](const QString& snapshot) {
                const bool free = inUse->take(snapshot);
                (free ? taken : read).append(snapshot);
                return free;
            };
            const auto pruned = VersionedStore::prune(
                QFileInfo(*plan.snapshotPath).path(), plan.retention, plan.snapshotPath, mayRemove);
            inUse->handBack(taken);
            if (!pruned)
                return std::unexpected(pruned.error());
            return read;
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<QStringList, QString>> pruned = co_await pruning;
    co_return answered(pruned);
}

QCoro::Task<std::expected<std::optional<QString>, QString>> discardUnfinished(RunPlan plan, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return std::nullopt;
    QFuture<VolumeAnswer<std::expected<std::optional<QString>, QString>>> discarding = lane.run(
        { plan.targetPath }, [plan] { return VersionedStore::discardUnfinishedSnapshot(plan); },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<std::optional<QString>, QString>> answer = co_await discarding;
    const std::expected<std::optional<QString>, QString> discarded = answered(answer);
    if (!discarded) {
        qCWarning(coordinationLog).noquote()
            << "An unfinished snapshot could not be removed:" << discarded.error();
        co_return std::unexpected(discarded.error());
    }
    co_return *discarded;
}

} // namespace mv::SnapshotCleanup

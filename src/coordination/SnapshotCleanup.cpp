#include "coordination/SnapshotCleanup.h"

#include "coordination/CoordinationLog.h"
#include "engine/VersionedStore.h"
#include "platform/WorkerPool.h"

#include <QFileInfo>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace mv::SnapshotCleanup {

namespace {

bool makesLocalSnapshots(const RunPlan& plan)
{
    return plan.mode == BackupMode::versioned && !plan.targetIsRemote && plan.snapshotPath;
}

} // namespace

QCoro::Task<std::expected<void, QString>> finishSnapshot(RunPlan plan)
{
    if (!makesLocalSnapshots(plan))
        co_return {};
    // A version from now on: counted by the pruning that follows, and kept by the next run.
    auto finishing = QtConcurrent::run(
        &WorkerPool::instance(), [plan] { return VersionedStore::finishSnapshot(*plan.snapshotPath); });
    co_return co_await finishing;
}

QCoro::Task<std::expected<QStringList, QString>> pruneAfterSuccess(
    RunPlan plan, std::shared_ptr<SnapshotsInUse> inUse)
{
    if (!makesLocalSnapshots(plan))
        co_return QStringList {};
    auto pruning
        = QtConcurrent::run(&WorkerPool::instance(), [plan, inUse]() -> std::expected<QStringList, QString> {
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
          });
    co_return co_await pruning;
}

QCoro::Task<std::expected<std::optional<QString>, QString>> discardUnfinished(RunPlan plan)
{
    if (!makesLocalSnapshots(plan))
        co_return std::nullopt;
    auto discarding = QtConcurrent::run(
        &WorkerPool::instance(), [plan] { return VersionedStore::discardUnfinishedSnapshot(plan); });
    const std::expected<std::optional<QString>, QString> discarded = co_await discarding;
    if (!discarded) {
        qCWarning(coordinationLog).noquote()
            << "An unfinished snapshot could not be removed:" << discarded.error();
        co_return std::unexpected(discarded.error());
    }
    co_return *discarded;
}

} // namespace mv::SnapshotCleanup

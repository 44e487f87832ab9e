#include "coordination/SnapshotCleanup.h"

#include "coordination/CoordinationLog.h"
#include "engine/versions/VersionedStore.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

// Work for the lane that has not begun when its run let go of it never begins.
std::function<bool()> wanted(const Allowed& allowed)
{
    return [allowed] { return allowed->mayTouch(); };
}

} // namespace

QCoro::Task<std::expected<void, QString>> finishSnapshot(RunPlan plan, Allowed allowed, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return {};
    // A version from now on: counted by the pruning that follows, and kept by the next run. Looking at the
    // snapshot first may wait long on a share that stops answering; a run that let go meanwhile ended
    // saying its snapshot stays unfinished, and so it does.
    QFuture<VolumeAnswer<std::expected<void, QString>>> finishing = lane.run(
        { plan.targetPath }, wanted(allowed),
        [plan, allowed]() -> std::expected<void, QString> {
            // Still a folder, noted unfinished beside it: looked at without following a link.
            const QFileInfo snapshot(*plan.snapshotPath);
            const QString note = snapshot.path() + u'/' + QLatin1String(VersionedStore::unfinishedNotePrefix)
                + snapshot.fileName();
            struct stat status { };
            const bool there = ::lstat(QFile::encodeName(note).constData(), &status) == 0
                && ::lstat(QFile::encodeName(*plan.snapshotPath).constData(), &status) == 0
                && S_ISDIR(status.st_mode);
            if (!there)
                return std::unexpected(
                    QStringLiteral("The snapshot %1 is no longer there as it was written, so it could not be "
                                   "marked complete.")
                        .arg(*plan.snapshotPath));
            // Asked again at the last moment: a run that let go while the record was read stays unfinished.
            return VersionedStore::finishSnapshot(*plan.snapshotPath, wanted(allowed), plan.snapshotIdentity);
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<void, QString>> finished = co_await finishing;
    co_return answered(finished);
}

QCoro::Task<std::expected<QStringList, QString>> pruneAfterSuccess(
    RunPlan plan, std::shared_ptr<SnapshotsInUse> inUse, Allowed allowed, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return QStringList {};
    QFuture<VolumeAnswer<std::expected<QStringList, QString>>> pruning = lane.run(
        { plan.targetPath }, wanted(allowed),
        [plan, inUse, allowed]() -> std::expected<QStringList, QString> {
            QStringList taken;
            QStringList read;
            // A run that let go removes nothing more: the next run prunes.
            const auto mayRemove = [&](const QString& snapshot) {
                if (!allowed->mayTouch())
                    return false;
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

QCoro::Task<std::expected<std::optional<QString>, QString>> discardUnfinished(
    RunPlan plan, Allowed allowed, VolumeLane& lane)
{
    if (!makesLocalSnapshots(plan))
        co_return std::nullopt;
    QFuture<VolumeAnswer<std::expected<std::optional<QString>, QString>>> discarding = lane.run(
        { plan.targetPath }, wanted(allowed),
        [plan] { return VersionedStore::discardUnfinishedSnapshot(plan); }, VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<std::optional<QString>, QString>> answer = co_await discarding;
    const std::expected<std::optional<QString>, QString> discarded = answered(answer);
    if (!discarded) {
        // One its run let go of before it began is the next run's to remove, as the run's ending told.
        if (allowed->mayTouch() || answer)
            qCWarning(coordinationLog).noquote()
                << "An unfinished snapshot could not be removed:" << discarded.error();
        co_return std::unexpected(discarded.error());
    }
    co_return *discarded;
}

} // namespace mv::SnapshotCleanup

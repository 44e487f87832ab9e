#pragma once

#include "engine/run/RunPlan.h"
#include "platform/FileDescriptor.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace mv {

// The folders of a local versioned transfer, opened and checked just before rsync starts, and handed to
// rsync by descriptor rather than by name: in a folder others may write in, a name checked once may lead
// elsewhere a moment later. rsync starts in the new snapshot, the folder the run made (its target is "."),
// and compares with the earlier version through /proc/self/fd/N, the folder of the user's the plan chose,
// which rsync inherits under the same number.
// Whatever is renamed or swapped in after the check is never written or read. Blocks on the folder: worker
// threads only.
class CheckedFolders {
public:
    // The plan's snapshot and link base, opened from the folder of the versions without following a link,
    // each only when it is still the folder the plan made or chose (the same identity) and the user's own.
    // Fails, in words for the person, with what stands there instead. A plan that names its target (not a
    // local versioned one) holds nothing.
    static std::expected<CheckedFolders, QString> open(const RunPlan& plan);

    // The folder rsync starts in; -1 when the plan names its target.
    int workingFolder() const { return m_snapshot.get(); }
    // The descriptors rsync inherits, under their own numbers (Subprocess).
    QList<int> inherited() const;
    // The plan as rsync is to be started for it: holding these folders, with the target "." and the base
    // /proc/self/fd/N in its arguments.
    static RunPlan handedOn(const RunPlan& plan, std::shared_ptr<const CheckedFolders> folders);

private:
    CheckedFolders() = default;
    FileDescriptor m_snapshot;
    FileDescriptor m_base;
};

} // namespace mv

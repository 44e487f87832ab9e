#pragma once

#include "engine/run/FolderIdentity.h"
#include "engine/run/RunPlan.h"
#include "platform/FileDescriptor.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace mv {

// The folders of a local transfer, opened and checked just before rsync starts, and handed to rsync by
// descriptor rather than by name: in a folder others may write in, a name checked once may lead elsewhere a
// moment later. The destination folder is opened once, without following a link at its name, and taken only
// when it is still the folder the plan found; rsync starts in it, or in the new snapshot opened from it, with
// "." as its target. Its temporary folder is the writer's own folder opened from the partial folder prepared
// there, and the earlier version it compares with the folder of the user's the plan chose; rsync inherits
// them under their own numbers and reads them as /proc/self/fd/N.
// Whatever is renamed or swapped in after the check is never written or read. Blocks on the folder: worker
// threads only.
class CheckedFolders {
public:
    // The folders of a backup's transfer, the partial folder prepared (PartialFolder::prepareIn). Fails, in
    // words for the person, with what stands there instead. A plan of a server holds nothing.
    static std::expected<CheckedFolders, QString> open(const RunPlan& plan);
    // The destination folder alone, for a run that writes nothing there (a dry run).
    static std::expected<CheckedFolders, QString> openDestination(const RunPlan& plan);
    // The folders as a transfer holds them, shared with its steps after rsync, or why they could not be
    // opened.
    using Held = std::expected<std::shared_ptr<const CheckedFolders>, QString>;
    static Held held(std::expected<CheckedFolders, QString> opened);

    // The folder rsync starts in; -1 for a plan of a server.
    int workingFolder() const { return m_snapshot.get() >= 0 ? m_snapshot.get() : m_destination.get(); }
    // The descriptors rsync inherits, under their own numbers (Subprocess).
    QList<int> inherited() const;
    // The partial folder the transfer prepared in the working folder.
    std::optional<FolderIdentity> partialFolder() const { return m_partial; }
    // Why the earlier version is not linked from, for the run's log; none when it is, or there is none.
    const std::optional<QString>& baseLeftOut() const { return m_baseLeftOut; }
    // The plan as rsync is to be started for it: holding these folders, with the target ".", and the
    // temporary folder and the base as /proc/self/fd/N in its arguments. Fails with words when an argument
    // that names one of them is not found: rsync is never handed a name in place of a folder checked.
    static std::expected<RunPlan, QString> handedOn(
        const RunPlan& plan, std::shared_ptr<const CheckedFolders> folders);

private:
    CheckedFolders() = default;
    FileDescriptor m_destination;
    FileDescriptor m_snapshot;
    FileDescriptor m_own;
    FileDescriptor m_base;
    std::optional<FolderIdentity> m_partial;
    std::optional<QString> m_baseLeftOut;
};

} // namespace mv

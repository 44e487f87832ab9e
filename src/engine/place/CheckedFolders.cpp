#include "engine/place/CheckedFolders.h"

#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/InTheWay.h"
#include "engine/place/OwnTree.h"
#include "engine/place/PartialFolder.h"
#include "model/FileSystemError.h"
#include "platform/DescribedError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// The words of a run stopped by `found`, which stands where `opening` says the program works, before
// anything was written.
QString refusal(const QString& opening, const InTheWay& found, const QString& folderWord)
{
    return QStringLiteral("%1, but %2 stands there.").arg(opening, found.what(folderWord)) + found.whose()
        + QStringLiteral(" Nothing was written. ") + found.nextStep();
}

// The folder `name` of the folder open at `folder` when it is the folder `identity` names, never through a
// link; otherwise the words of a run stopped by what stands there instead, opening with `opening`.
std::expected<FileDescriptor, QString> openChecked(
    int folder, const QString& path, const FolderIdentity& identity, const QString& opening)
{
    const QByteArray name = QFile::encodeName(path.section(u'/', -1));
    FileDescriptor opened = FolderWalk::into(folder, name);
    if (opened.get() >= 0 && FolderIdentity::ofOpen(opened.get()) == identity)
        return opened;
    return std::unexpected(
        refusal(opening.arg(path), InTheWay::at(folder, name), QStringLiteral("another folder")));
}

// The destination folder `path` (a versioned run's folder of the versions), the folder the plan found
// there, `identity`. Opened from the folder that holds it, and not through a link at its name where others
// may rename in that folder: whatever they put there since is not hers to write in, nor to delete in. Where
// nobody else may, a link at its name is the person's own way to it, followed as the plan followed it.
std::expected<FileDescriptor, QString> openDestination(const QString& path, const FolderIdentity& identity)
{
    const QString holder = path.section(u'/', 0, -2, QString::SectionIncludeLeadingSep);
    const FileDescriptor parent = FolderWalk::start(holder.isEmpty() ? QStringLiteral("/") : holder);
    struct stat parentStatus { };
    if (parent.get() < 0 || ::fstat(parent.get(), &parentStatus) != 0)
        return std::unexpected(QStringLiteral("The folder %1 could not be opened: %2")
                                   .arg(holder, QString::fromLocal8Bit(std::strerror(errno))));
    const QString opening = QStringLiteral("Marrowvale writes this backup in “%1”");
    if (FolderSharing::othersMayRename(parentStatus, true))
        return openChecked(parent.get(), path, identity, opening);
    const QByteArray name = QFile::encodeName(path.section(u'/', -1));
    FileDescriptor opened(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() >= 0 && FolderIdentity::ofOpen(opened.get()) == identity)
        return opened;
    return std::unexpected(
        refusal(opening.arg(path), InTheWay::at(parent.get(), name), QStringLiteral("another folder")));
}

// The destination folder of `plan`: the folder of the versions of a versioned run, else its target.
QString destinationOf(const RunPlan& plan)
{
    return plan.snapshotIdentity ? plan.targetPath.section(u'/', 0, -2) : plan.targetPath;
}

} // namespace

std::expected<CheckedFolders, QString> CheckedFolders::openDestination(const RunPlan& plan)
{
    CheckedFolders folders;
    if (plan.targetIsRemote)
        return folders;
    if (!plan.destinationIdentity)
        return std::unexpected(QStringLiteral(
            "Marrowvale could not tell which folder %1 is. Nothing was written; run the backup "
            "again.")
                                   .arg(destinationOf(plan)));
    std::expected<FileDescriptor, QString> destination
        = mv::openDestination(destinationOf(plan), *plan.destinationIdentity);
    if (!destination)
        return std::unexpected(destination.error());
    folders.m_destination = std::move(*destination);
    return folders;
}

std::expected<CheckedFolders, QString> CheckedFolders::open(const RunPlan& plan)
{
    std::expected<CheckedFolders, QString> opened = openDestination(plan);
    if (!opened || plan.targetIsRemote)
        return opened;
    CheckedFolders& folders = *opened;
    if (plan.snapshotIdentity) {
        std::expected<FileDescriptor, QString> snapshot
            = openChecked(folders.m_destination.get(), plan.targetPath, *plan.snapshotIdentity,
                QStringLiteral("Marrowvale makes the new version in “%1”"));
        if (!snapshot)
            return std::unexpected(snapshot.error());
        folders.m_snapshot = std::move(*snapshot);
    }
    try {
        PartialFolder::Prepared prepared = PartialFolder::prepareIn(folders.workingFolder(), plan);
        folders.m_partial = FolderIdentity::ofOpen(prepared.partial.get());
        folders.m_own = std::move(prepared.own);
    } catch (const std::exception&) {
        return std::unexpected(describeError(std::current_exception()));
    }
    if (plan.linkBase && plan.linkBaseIdentity) {
        std::expected<FileDescriptor, QString> base = openChecked(folders.m_destination.get(), *plan.linkBase,
            *plan.linkBaseIdentity,
            QStringLiteral("Marrowvale makes the new version from the unchanged files of the earlier one in "
                           "“%1”"));
        if (!base)
            return std::unexpected(base.error());
        // rsync walks the earlier version by names below its top: where others may write, a folder of it
        // they may write in would let them swap what it holds for a look-alike of theirs as rsync reads it.
        // Only a version that is hers alone, below its top too, is linked from.
        const std::optional<QString> shared
            = plan.othersMayWriteBelow ? OwnTree::firstShared(base->get()) : std::nullopt;
        if (shared)
            folders.m_baseLeftOut = QStringLiteral(
                "This version is a whole copy of the source, made without linking to the earlier "
                "version “%1”: others may change “%2” there (it lets others write, or it is not "
                "yours), so nothing of that version is taken as it is.")
                                        .arg(*plan.linkBase, *shared);
        else
            folders.m_base = std::move(*base);
    }
    return opened;
}

QList<int> CheckedFolders::inherited() const
{
    QList<int> handed;
    for (const FileDescriptor* folder : { &m_own, &m_base }) {
        if (folder->get() >= 0)
            handed << folder->get();
    }
    return handed;
}

std::expected<RunPlan, QString> CheckedFolders::handedOn(
    const RunPlan& plan, std::shared_ptr<const CheckedFolders> folders)
{
    RunPlan handed = plan;
    if (!folders || folders->workingFolder() < 0)
        return handed;
    const auto cannot = [&plan](const QString& what) {
        return std::unexpected(QStringLiteral(
            "Marrowvale could not hand rsync the folder it checked for %1 in “%2”. Nothing was "
            "written.")
                                   .arg(what, plan.targetPath));
    };
    QStringList& arguments = handed.arguments;
    if (arguments.isEmpty() || arguments.last() != plan.targetPath)
        return cannot(QStringLiteral("the backup"));
    arguments.last() = QStringLiteral(".");
    const auto replace = [&arguments](const QString& named, const QString& checked) {
        const qsizetype at = arguments.indexOf(named);
        if (at < 0)
            return false;
        if (checked.isEmpty())
            arguments.removeAt(at);
        else
            arguments[at] = checked;
        return true;
    };
    const auto byDescriptor = [](const QString& option, int folder) {
        return QStringLiteral("%1/proc/self/fd/%2").arg(option).arg(folder);
    };
    if (folders->m_own.get() >= 0
        && !replace(QStringLiteral("--temp-dir=") + PartialFolder::ownFolder(plan),
            byDescriptor(QStringLiteral("--temp-dir="), folders->m_own.get())))
        return cannot(QStringLiteral("its temporary files"));
    const QString namedBase = plan.linkBase ? QStringLiteral("--link-dest=") + *plan.linkBase : QString();
    if (folders->m_base.get() >= 0
        && !replace(namedBase, byDescriptor(QStringLiteral("--link-dest="), folders->m_base.get())))
        return cannot(QStringLiteral("the earlier version"));
    if (folders->m_baseLeftOut && !replace(namedBase, QString()))
        return cannot(QStringLiteral("the earlier version"));
    handed.checkedFolders = std::move(folders);
    return handed;
}

CheckedFolders::Held CheckedFolders::held(std::expected<CheckedFolders, QString> opened)
{
    if (!opened)
        return std::unexpected(opened.error());
    return std::make_shared<const CheckedFolders>(std::move(*opened));
}

} // namespace mv

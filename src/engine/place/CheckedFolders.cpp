#include "engine/place/CheckedFolders.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/InTheWay.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace mv {

namespace {

// The folder `name` of the folder open at `folder` when it is the folder `identity` names, never through a
// link; otherwise the words of a run stopped by what stands there instead, opening with `opening`.
std::expected<FileDescriptor, QString> openChecked(
    int folder, const QString& path, const FolderIdentity& identity, const QString& opening)
{
    const QByteArray name = QFile::encodeName(path.section(u'/', -1));
    FileDescriptor opened = FolderWalk::into(folder, name);
    if (opened.get() >= 0 && FolderIdentity::ofOpen(opened.get()) == identity)
        return opened;
    const InTheWay found = InTheWay::at(folder, name);
    return std::unexpected(QStringLiteral("%1, but %2 stands there.")
                               .arg(opening.arg(path), found.what(QStringLiteral("another folder")))
        + found.whose() + QStringLiteral(" Nothing was written. ") + found.nextStep());
}

} // namespace

std::expected<CheckedFolders, QString> CheckedFolders::open(const RunPlan& plan)
{
    CheckedFolders folders;
    if (plan.targetIsRemote || !plan.snapshotIdentity)
        return folders;
    const QString versions = plan.targetPath.section(u'/', 0, -2);
    const FileDescriptor store(
        ::open(QFile::encodeName(versions).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (store.get() < 0)
        return std::unexpected(QStringLiteral("The folder %1 could not be opened: %2")
                                   .arg(versions, QString::fromLocal8Bit(::strerror(errno))));
    std::expected<FileDescriptor, QString> snapshot = openChecked(store.get(), plan.targetPath,
        *plan.snapshotIdentity, QStringLiteral("Marrowvale makes the new version in “%1”"));
    if (!snapshot)
        return std::unexpected(snapshot.error());
    folders.m_snapshot = std::move(*snapshot);
    if (plan.linkBase && plan.linkBaseIdentity) {
        std::expected<FileDescriptor, QString> base = openChecked(store.get(), *plan.linkBase,
            *plan.linkBaseIdentity,
            QStringLiteral("Marrowvale makes the new version from the unchanged files of the earlier one in "
                           "“%1”"));
        if (!base)
            return std::unexpected(base.error());
        folders.m_base = std::move(*base);
    }
    return folders;
}

QList<int> CheckedFolders::inherited() const
{
    if (m_base.get() < 0)
        return {};
    return { m_base.get() };
}

RunPlan CheckedFolders::handedOn(const RunPlan& plan, std::shared_ptr<const CheckedFolders> folders)
{
    RunPlan handed = plan;
    if (!folders || folders->workingFolder() < 0)
        return handed;
    QStringList& arguments = handed.arguments;
    if (!arguments.isEmpty() && arguments.last() == plan.targetPath)
        arguments.last() = QStringLiteral(".");
    const QString namedBase = plan.linkBase ? QStringLiteral("--link-dest=") + *plan.linkBase : QString();
    for (QString& argument : arguments) {
        if (folders->m_base.get() >= 0 && argument == namedBase)
            argument = QStringLiteral("--link-dest=/proc/self/fd/%1").arg(folders->m_base.get());
    }
    handed.checkedFolders = std::move(folders);
    return handed;
}

} // namespace mv

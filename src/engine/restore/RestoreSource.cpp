#include "engine/restore/RestoreSource.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/VolumeProbe.h"

#include <QFile>
#include <QFileInfo>

#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

QString systemWords(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace

std::expected<RestoreSource, QString> RestoreSource::open(
    const QString& folder, std::optional<Identity> checked)
{
    const FileDescriptor parent = FolderWalk::start(QFileInfo(folder).path());
    struct stat holder { };
    if (parent.get() < 0 || ::fstat(parent.get(), &holder) != 0)
        return std::unexpected(
            QStringLiteral("The backup folder %1 could not be opened: %2.").arg(folder, systemWords(errno)));
    auto opened = std::make_shared<FileDescriptor>(
        FolderWalk::into(parent.get(), QFile::encodeName(QFileInfo(folder).fileName())));
    struct stat status { };
    if (opened->get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::unexpected(
                QStringLiteral("The backup was removed: %1 is no longer there. Nothing more is read from it.")
                    .arg(folder));
        if (error == ELOOP || error == ENOTDIR)
            return std::unexpected(
                QStringLiteral("Something other than a folder now stands at %1, where the backup was. "
                               "Nothing more is read from it.")
                    .arg(folder));
        return std::unexpected(
            QStringLiteral("The backup folder %1 could not be opened: %2.").arg(folder, systemWords(error)));
    }
    if (::fstat(opened->get(), &status) != 0)
        return std::unexpected(
            QStringLiteral("The backup folder %1 could not be opened: %2.").arg(folder, systemWords(errno)));
    const Identity identity { quint64(status.st_dev), quint64(status.st_ino) };
    if (checked && identity != *checked)
        return std::unexpected(
            QStringLiteral("The backup folder %1 is no longer the folder Marrowvale checked: another folder "
                           "was put at its name since, and nothing more is read from it. Choose the backup "
                           "again to restore the rest.")
                .arg(folder));
    // Where others may add or rename entries, any of them could have put a folder of theirs at this name:
    // only a folder of this user's is hers to restore from there. On a volume that shows every file as
    // another user's, her own folder among them, the owner tells nothing (the restore says so). A restore
    // makes nothing in the backup to find that out.
    const bool othersMayPutAFolderThere = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (status.st_uid != ::geteuid() && othersMayPutAFolderThere
        && VolumeProbe::looked(opened->get()).ownersShown)
        return std::unexpected(
            QStringLiteral("The backup folder %1 belongs to %2, not to you, in a folder where others may "
                           "put folders: Marrowvale restores only from a backup folder of yours there. "
                           "Nothing was restored from it.")
                .arg(folder, RemovalRights::userName(status.st_uid)));
    RestoreSource source;
    source.m_folder = std::move(opened);
    source.m_identity = identity;
    return source;
}

QString RestoreSource::path() const
{
    return QStringLiteral("/proc/self/fd/%1/").arg(descriptor());
}

QString RestoreSource::told(QString text, const QString& folder) const
{
    return text.replace(path(), folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace mv

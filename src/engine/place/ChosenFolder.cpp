/*
 * Answers questions about a chosen path through QFileInfo and statvfs, links followed.
 */
#include "engine/place/ChosenFolder.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace mv::ChosenFolder {

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

std::optional<Space> space(const QString& path)
{
    struct statvfs usage { };
    if (::statvfs(QFile::encodeName(path).constData(), &usage) != 0)
        return std::nullopt;
    // Block counts are in fragment units, and f_bavail leaves out blocks kept for the superuser.
    return Space { qint64(usage.f_bavail) * qint64(usage.f_frsize),
        qint64(usage.f_blocks) * qint64(usage.f_frsize) };
}

} // namespace mv::ChosenFolder

/*
 * Opens folders by descriptor: a walk starts from a path, then opens each part relative to the one
 * before, with O_NOFOLLOW.
 */
#include "engine/place/FolderWalk.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace mv::FolderWalk {

FileDescriptor start(const QString& path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor into(int folder, const QByteArray& name)
{
    return FileDescriptor(
        ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor below(int folder, const QString& relative)
{
    // A duplicate, so even an empty `relative` hands back a descriptor apart from the caller's.
    FileDescriptor opened(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (const QString& name : relative.split(u'/', Qt::SkipEmptyParts)) {
        // A failed part leaves an invalid descriptor, stopping the walk at the next part.
        if (opened.get() < 0 || name == u"..")
            return FileDescriptor();
        opened = into(opened.get(), QFile::encodeName(name));
    }
    return opened;
}

} // namespace mv::FolderWalk

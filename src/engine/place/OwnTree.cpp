#include "engine/place/OwnTree.h"

#include "engine/place/FolderNames.h"
#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::OwnTree {

namespace {

// Whether an entry of status `status` is this user's alone. A link's own mode means nothing.
bool isOwn(const struct stat& status)
{
    return status.st_uid == ::geteuid()
        && (S_ISLNK(status.st_mode) || !FolderSharing::othersMayWrite(status));
}

// The folder open at `folder`, at `path` below the top, itself checked already.
std::optional<QString> firstSharedIn(int folder, const QString& path)
{
    for (const QByteArray& name : FolderNames::in(folder)) {
        const QString inner = (path == u'.' ? QString() : path + u'/') + QFile::decodeName(name);
        struct stat status { };
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !isOwn(status))
            return inner;
        if (!S_ISDIR(status.st_mode))
            continue;
        // Nobody else may rename in the folder checked, so the folder opened is the one just looked at.
        const FileDescriptor below = FolderWalk::into(folder, name);
        if (below.get() < 0)
            return inner;
        if (std::optional<QString> found = firstSharedIn(below.get(), inner))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> firstShared(int folder)
{
    struct stat status { };
    if (::fstat(folder, &status) != 0 || !isOwn(status))
        return QStringLiteral(".");
    return firstSharedIn(folder, QStringLiteral("."));
}

} // namespace mv::OwnTree

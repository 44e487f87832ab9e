/*
 * Looks up one entry below a top folder without following links below the top, and reports its
 * kind, its owner, its holding folder's owner and whether this user may not remove it. at walks
 * the relative path a folder at a time, stats the last part and the folder holding it, and hands
 * both stats to RemovalRights::of; kindOf turns the entry's mode into a Kind.
 */
#include "engine/StandingItem.h"

#include "engine/RemovalRights.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

StandingItem::Kind StandingItem::kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return Kind::folder;
    if (S_ISREG(mode))
        return Kind::file;
    if (S_ISLNK(mode))
        return Kind::link;
    return Kind::other;
}

std::optional<StandingItem> StandingItem::at(const QString& top, const QString& relative)
{
    // An empty path, or one of slashes only, has no parts and finds nothing.
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    FileDescriptor folder(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Each folder after the top is opened inside the one before with O_NOFOLLOW, so a link on the
    // way ends the walk; for "a/b/c" it opens a, then b, and c is looked at in b.
    for (qsizetype i = 0; folder.get() >= 0 && i + 1 < parts.size(); ++i)
        folder = FileDescriptor(::openat(folder.get(), QFile::encodeName(parts[i]).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat item { };
    struct stat holder { };
    // AT_SYMLINK_NOFOLLOW makes a link at the end report as itself, so its kind comes out as link.
    if (folder.get() < 0 || ::fstat(folder.get(), &holder) != 0
        || ::fstatat(folder.get(), QFile::encodeName(parts.last()).constData(), &item, AT_SYMLINK_NOFOLLOW)
            != 0)
        return std::nullopt;
    const LeasePlace::Owners owners = RemovalRights::of(item, holder);
    StandingItem standing;
    standing.kind = kindOf(item.st_mode);
    standing.owner = owners.file;
    standing.folderOwner = owners.folder;
    standing.keptForItsOwner = !owners.thisUserMayRemove;
    return standing;
}

} // namespace mv

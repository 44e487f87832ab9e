/*
 * Describes what occupies a name the program meant to use, by its kind, read without following a
 * link, and by who may remove it, then turns that into sentences for the person.
 */
#include "engine/place/InTheWay.h"

#include "engine/place/RemovalRights.h"
#include "engine/place/StandingItem.h"

#include <fcntl.h>
#include <unistd.h>

namespace mv {

InTheWay InTheWay::at(int folder, const QByteArray& name)
{
    struct stat status { };
    // Nothing there, or nothing readable, leaves the kind unknown and no owners, so what() gives
    // its catch-all words.
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return at(folder, name, status);
}

InTheWay InTheWay::at(int folder, const QByteArray& name, const struct stat& status)
{
    InTheWay found;
    if (S_ISLNK(status.st_mode)) {
        found.kind = Kind::link;
        found.linkTarget = StandingItem::linkTargetAt(folder, name);
    } else if (S_ISDIR(status.st_mode)) {
        found.kind = Kind::folder;
    } else if (S_ISREG(status.st_mode)) {
        // A regular file with a link count above one, say 2, has another name elsewhere, so it is
        // told as a hard link.
        found.kind = status.st_nlink > 1 ? Kind::namedTwice : Kind::file;
    } else if (S_ISFIFO(status.st_mode)) {
        found.kind = Kind::pipe;
    } else {
        found.kind = Kind::special;
    }
    struct stat holder { };
    // The rights depend on the holding folder's status as well as the entry's; when that folder
    // cannot be looked at, owners stay empty and whose() says nothing.
    if (::fstat(folder, &holder) == 0)
        found.owners = RemovalRights::of(status, holder);
    return found;
}

QString InTheWay::what(const QString& folderWord) const
{
    switch (kind) {
    case Kind::link:
        return QStringLiteral("a link to “%1”").arg(linkTarget);
    case Kind::file:
        return QStringLiteral("a file");
    case Kind::namedTwice:
        return QStringLiteral("a file that has other names too (a hard link)");
    case Kind::folder:
        return folderWord;
    case Kind::pipe:
        return QStringLiteral("a named pipe");
    case Kind::special:
        return QStringLiteral("a special file (a socket or a device)");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("something Marrowvale cannot look at");
}

QString InTheWay::whose() const
{
    if (!owners)
        return {};
    if (!owners->thisUserMayRemove)
        return RemovalRights::refusal(*owners);
    return QStringLiteral(" It belongs to %1.").arg(owners->file);
}

QString InTheWay::nextStep(const QString& then) const
{
    // Unknown owners count as removable by this user, so the person is told to remove it rather
    // than ask others.
    return (!owners || owners->thisUserMayRemove
            ? QStringLiteral("Remove or rename it, then %1.")
            : QStringLiteral("Ask one of them to remove or rename it, then %1."))
        .arg(then);
}

QString InTheWay::remedy() const
{
    return nextStep() + QStringLiteral(" Nothing was written.");
}

} // namespace mv

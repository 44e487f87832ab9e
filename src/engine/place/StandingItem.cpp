/*
 * Looks at what stands at a path inside a destination without following any link: the top is
 * opened through FolderWalk, the folder above the last name is reached from it, and that name is
 * stat'ed in place. RemovalRights turns the item's and its folder's status into owner names and
 * whether this user may remove it. Any failure to open or stat gives none.
 */
#include "engine/place/StandingItem.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QStringList>

#include <climits>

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

QString StandingItem::linkTargetAt(int folder, const QByteArray& name)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    // readlinkat adds no terminating zero, so only the returned length is kept.
    return length < 0 ? QString() : QFile::decodeName(target.first(qsizetype(length)));
}

std::optional<StandingItem> StandingItem::at(const QString& top, const QString& relative)
{
    // "a/b/" gives ["a", "b"]; an empty path or "/" gives no parts, so none.
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const FileDescriptor start = FolderWalk::start(top);
    // Every part but the last: "a/b/c" walks to "a/b", and "c" walks to the empty path.
    const FileDescriptor folder = start.get() < 0
        ? FileDescriptor()
        : FolderWalk::below(start.get(), relative.section(u'/', 0, -2, QString::SectionSkipEmpty));
    const QByteArray last = QFile::encodeName(parts.last());
    struct stat item { };
    struct stat holder { };
    if (folder.get() < 0 || ::fstat(folder.get(), &holder) != 0
        || ::fstatat(folder.get(), last.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const ItemOwners owners = RemovalRights::of(item, holder);
    StandingItem standing;
    standing.kind = kindOf(item.st_mode);
    standing.owner = owners.file;
    standing.ownedByThisUser = item.st_uid == ::geteuid();
    if (standing.kind == Kind::link)
        standing.linkTarget = linkTargetAt(folder.get(), last);
    standing.folderOwner = owners.folder;
    // The header's rule is whatever RemovalRights decides, negated.
    standing.keptForItsOwner = !owners.thisUserMayRemove;
    return standing;
}

} // namespace mv

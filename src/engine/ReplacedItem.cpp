#include "engine/ReplacedItem.h"

#include "engine/RemovalRights.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// The link `name` in the folder open as `folder` says, read without following it.
QString linkTargetOf(int folder, const QByteArray& name, const struct stat& link)
{
    QByteArray target(qsizetype(link.st_size > 0 ? link.st_size : 4096) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return {};
    return QFile::decodeName(target.first(qsizetype(length)));
}

} // namespace

std::optional<ReplacedItem> ReplacedItem::inBackup(const QString& top, const QString& name)
{
    // rsync names a folder with a slash at its end.
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    // One walk down from the folder restored from: a link planted on the way is never passed through.
    FileDescriptor folder(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; folder.get() >= 0 && i + 1 < parts.size(); ++i)
        folder = FileDescriptor(::openat(folder.get(), QFile::encodeName(parts[i]).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray last = QFile::encodeName(parts.last());
    struct stat entry { };
    if (folder.get() < 0 || ::fstatat(folder.get(), last.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    ReplacedItem item;
    item.name = name;
    item.kind = StandingItem::kindOf(entry.st_mode);
    if (item.kind == StandingItem::Kind::link)
        item.linkTarget = linkTargetOf(folder.get(), last, entry);
    if (entry.st_uid != ::geteuid())
        item.owner = RemovalRights::userName(entry.st_uid);
    return item;
}

} // namespace mv

#include "engine/restore/OthersEntry.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/RemovalRights.h"
#include "model/Format.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

FileDescriptor openFolder(int folder, const QByteArray& name)
{
    return FolderWalk::into(folder, name);
}

void collect(int folder, const QString& prefix, QList<OthersEntry>& found)
{
    struct stat self { };
    if (::fstat(folder, &self) != 0)
        return;
    const bool othersMayWrite = (self.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // The listing gets a descriptor of its own: closedir closes it.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), ::closedir);
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == ".." || raw == PartialFolder::folderName)
            continue;
        struct stat status { };
        if (::fstatat(folder, raw.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString name = QFile::decodeName(raw);
        const QString named = prefix.isEmpty() ? name : prefix + u'/' + name;
        if (othersMayWrite && status.st_uid != ::geteuid()) {
            found.append({ named, RemovalRights::userName(status.st_uid) });
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const FileDescriptor inner = openFolder(folder, raw);
            if (inner.get() >= 0)
                collect(inner.get(), named, found);
        }
    }
}

} // namespace

QList<OthersEntry> OthersEntry::in(int backup, const QString& relative, const QString& prefix)
{
    FileDescriptor folder = openFolder(backup, QByteArrayLiteral("."));
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        if (folder.get() < 0)
            break;
        folder = openFolder(folder.get(), QFile::encodeName(part));
    }
    // A file or a link holds nothing below it; what rsync cannot read it tells itself.
    QList<OthersEntry> found;
    if (folder.get() >= 0)
        collect(folder.get(), prefix, found);
    // In the order of their names, whatever order the folders list them in.
    std::sort(found.begin(), found.end(),
        [](const OthersEntry& one, const OthersEntry& other) { return one.name < other.name; });
    return found;
}

QString OthersEntry::told(const QList<OthersEntry>& entries, Tense tense)
{
    const OthersEntry& first = entries.first();
    QString text = QStringLiteral("“%1” in the backup belongs to %2, not to you, and %3 restored: from a "
                                  "folder others may write in, a restore brings back only your own files.")
                       .arg(first.name, first.owner,
                           tense == Tense::was ? QStringLiteral("was not") : QStringLiteral("will not be"));
    const qsizetype more = entries.size() - 1;
    if (more > 0) {
        const QString counted
            = Format::counted(more, QStringLiteral("more item"), QStringLiteral("more items"));
        const QString verb = tense == Tense::willBe ? QStringLiteral("will be")
            : more == 1                             ? QStringLiteral("was")
                                                    : QStringLiteral("were");
        text += QStringLiteral(" %1 of other users %2 left out the same way.").arg(counted, verb);
    }
    return text;
}

} // namespace mv

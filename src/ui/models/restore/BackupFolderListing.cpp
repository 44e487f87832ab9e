/*
 * Lists a backup folder for the restore browser. browse() picks the folder to show: the one asked
 * for, else the first snapshot of a versioned destination, else the destination itself. read()
 * lists that folder, up to `cap` entries, and sort() orders the entries.
 */
#include "ui/models/restore/BackupFolderListing.h"

#include "engine/versions/VersionedStore.h"
#include "model/PathValidation.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace mv {

namespace {

// The item itself, not what a link points at.
RestoreEntry entryAt(const QString& path)
{
    RestoreEntry entry;
    entry.path = path;
    entry.name = QFileInfo(path).fileName();
    struct stat status { };
    // lstat rather than stat, so a link is described as itself. When it fails, the entry keeps
    // only its path, its name and size 0.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        entry.size = 0;
        return entry;
    }
    entry.isDirectory = S_ISDIR(status.st_mode);
    if (!entry.isDirectory)
        entry.size = qint64(status.st_size);
    // Seconds and nanoseconds become milliseconds: 10 s and 500000000 ns give 10500 ms, in UTC.
    entry.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
    return entry;
}

} // namespace

BackupFolderListing BackupFolderListing::browse(
    const QString& destination, const std::optional<QString>& folder, bool versioned)
{
    // No destination names no folder: an empty path would read the working folder.
    const VersionedStore::SnapshotList listed = destination.isEmpty() || !versioned
        ? VersionedStore::SnapshotList {}
        : VersionedStore::listSnapshots(destination);
    const QStringList& snapshots = listed.paths;
    // A folder that is passed in wins even when snapshots exist; a destination that is not
    // versioned never lists snapshots.
    const QString shown = folder ? *folder
        : snapshots.isEmpty()    ? PathValidation::normalize(destination)
                                 : snapshots.first();
    BackupFolderListing listing = read(shown);
    listing.snapshots = snapshots;
    listing.snapshotNamesMayBeExchanged = listed.namesMayBeExchanged;
    return listing;
}

BackupFolderListing BackupFolderListing::read(const QString& folder)
{
    BackupFolderListing listing;
    listing.folder = folder;
    if (folder.isEmpty())
        return listing;
    // Unsorted: the file system's own order, so the cap keeps the items it gave first.
    QDirIterator items(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (items.hasNext()) {
        const QString path = items.next();
        // Checked before appending, so `truncated` is set only when an item beyond `cap` actually
        // exists.
        if (listing.entries.size() == cap) {
            listing.truncated = true;
            break;
        }
        listing.entries.append(entryAt(path));
    }
    sort(listing.entries);
    return listing;
}

void BackupFolderListing::sort(QList<RestoreEntry>& entries)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Folders come before files, and names compare numerically and case-insensitively, so "file2"
    // comes before "file10". The sort is stable, so names that compare equal keep the order the
    // file system gave them.
    std::stable_sort(
        entries.begin(), entries.end(), [&collator](const RestoreEntry& a, const RestoreEntry& b) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory;
            return collator.compare(a.name, b.name) < 0;
        });
}

} // namespace mv

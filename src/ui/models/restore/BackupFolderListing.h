#pragma once

#include "ui/models/restore/RestoreEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// The items directly inside one backup folder, as the restore browser lists them: hidden items left out, at
// most `cap` of them, folders first and then by name as a file manager orders names; with a versioned
// destination's snapshots, read alongside. Reading blocks (a share that stops answering holds it), so it runs
// off the main thread.
struct BackupFolderListing {
    static constexpr qsizetype cap = 2000;

    QString folder; // the folder listed
    QList<RestoreEntry> entries;
    bool truncated = false; // the folder held more than `cap` visible items
    QStringList snapshots; // a versioned destination's snapshot folders, newest first
    // Others may rename what is in the destination folder, so two snapshots' names may have been exchanged:
    // a name's date tells nothing sure of which is which (VersionedStore::listSnapshots).
    bool snapshotNamesMayBeExchanged = false;

    // Lists `folder` of the backup in the destination folder `destination`, or where that backup begins
    // when no folder is given: for a `versioned` one, its newest snapshot, else the destination folder
    // itself. The snapshots are the store's own, read each time, so the list follows the runs that add and
    // prune them; any other backup is the folder as it is, whatever its folders are named.
    static BackupFolderListing browse(
        const QString& destination, const std::optional<QString>& folder, bool versioned);

    // Lists `folder`. A folder that is missing, unreadable or not a folder lists as empty. The cap keeps
    // the first items the file system gives, before sorting. Each item's own attributes are read, so a
    // link to a folder is listed as a file; an item whose attributes cannot be read is a file of size 0
    // without a date.
    static BackupFolderListing read(const QString& folder);

    // Folders before other items, then names in the current locale, ignoring case, with runs of digits
    // compared by value; equal names keep their order.
    static void sort(QList<RestoreEntry>& entries);
};

} // namespace mv

#pragma once

#include "engine/restore/RestoreSource.h"

#include <QHashFunctions>
#include <QString>

namespace mv {

// One selected path of a restore with where it will land.
struct RestoreItem {
    QString sourcePath; // in the backup
    QString targetPath; // where the item will be
    QString targetParent; // the folder above targetPath
    bool isDirectory = false; // a real folder (a link to one is restored as a link)
    // The whole backup folder: its contents go into targetPath itself rather than into a new folder named
    // after it.
    bool restoresContents = false;
    // The folder that must already exist: the chosen folder, the job's source folder, or for the whole
    // backup the folder above the source. Missing folders below it are made before the item is copied.
    QString baseFolder;
    // The backup's file system keeps permissions. Where it keeps none, or its mount decides them (a share
    // mounted with dir_mode=0777), every file there shows the modes it was mounted with, which are no one's
    // choice: a new item then gets the person's default for new files instead, and an existing one keeps
    // its own.
    bool backupKeepsPermissions = true;
    // The backup folder restored from, and which folder the plan found there: the item is read only from
    // that folder (RestoreSource), never from one put at its name since.
    QString backupFolder {};
    RestoreSource::Identity backupIdentity {};

    // The folder rsync writes into: targetPath for the contents of the whole backup, else targetParent.
    QString receivingFolder() const { return restoresContents ? targetPath : targetParent; }

    bool operator==(const RestoreItem&) const = default;
};

inline size_t qHash(const RestoreItem& item, size_t seed = 0)
{
    return qHashMulti(seed, item.sourcePath, item.targetPath, item.targetParent, item.isDirectory,
        item.restoresContents, item.baseFolder, item.backupKeepsPermissions, item.backupFolder,
        item.backupIdentity.device, item.backupIdentity.inode);
}

} // namespace mv

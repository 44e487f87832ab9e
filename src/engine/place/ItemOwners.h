#pragma once

#include <QString>

namespace mv {

// Whose an entry of a destination folder is. In a folder with the sticky bit (shared by everyone, or by a
// group) only the entry's owner, the folder's and an administrator may remove it.
struct ItemOwners {
    QString file;
    QString folder;
    bool thisUserMayRemove = true;
};

} // namespace mv

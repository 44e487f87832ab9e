#pragma once

#include <sys/stat.h>

namespace mv::FolderSharing {

// Whether users other than this one may write in a folder of status `folder`: everyone may, or a group
// with someone else in it. A group of this user's alone (the private group Debian makes for each user,
// with whom a umask of 002 shares nothing) is none.
bool othersMayWrite(const struct stat& folder);

// Whether what is made in a folder of status `folder` may let others write in it, whatever its maker's
// group: others may write in the folder itself, or it is set-group-id and its group, which new entries
// take, holds someone else. A folder copied there keeps its source's group-write bit.
bool entriesMayLetOthersWrite(const struct stat& folder);

// Whether others may rename or replace what this user keeps in a folder of status `folder`: they may write
// in it and it is not sticky, or it is another user's (but an administrator's), who may rename anything in
// it. `keepsOwners`: whether the volume shows its owners (ShownOwners); where it does not, only the modes
// tell.
bool othersMayRename(const struct stat& folder, bool keepsOwners);

} // namespace mv::FolderSharing

#pragma once

#include "engine/place/ItemOwners.h"

#include <QString>

#include <sys/stat.h>

namespace mv::RemovalRights {

// The name this computer's user database gives `user`, or "the user <number>".
QString userName(uid_t user);

// Whose the entry `entry` of the folder `folder` is, as this computer's user database names them, and whether
// this user may remove it: in a folder with the sticky bit only its owner, the folder's owner and an
// administrator may.
ItemOwners of(const struct stat& entry, const struct stat& folder);

// " You cannot remove it: it belongs to …, and in this folder only …": said of something in a destination
// folder that `owners` say this user may not remove, after what it is.
QString refusal(const ItemOwners& owners);

} // namespace mv::RemovalRights

#pragma once

#include <QString>

#include <optional>

namespace mv::ShownOwners {

// Whether the volume holding the folder open at `folder`, one that keeps modes, shows a file this user makes
// there as this user's. Not on a share that shows every file as one user's (sshfs without idmap, a share
// mounted with a forced owner): there a file's owner tells nothing of who made it, the program's own files
// included. Found by making a file, never named, or named at random and removed at once; none where no file
// can be made there (a read-only volume, a folder she may not write in). Whether the volume keeps owners at
// all (FAT, exFAT, NTFS keep none) is the caller's, from the volume's kind. Blocks on the folder: worker
// threads only; VolumeProbe remembers the answer for the mount.
std::optional<bool> foundIn(int folder);

} // namespace mv::ShownOwners

#pragma once

#include "model/MountedModes.h"

#include <optional>

namespace mv {

// What a volume does with what this user makes on it, found by making something there: whether it shows
// her files as hers (ShownOwners), and whether a mode set on a folder of hers sticks. Neither can be told
// from the modes and owners a volume shows: a share may show every file as another user's (sshfs without
// idmap, bindfs --map), or every folder with the modes its mount decides (CIFS dir_mode=, bindfs --perms),
// where `chmod +t` answers success and changes nothing. A probe writes, so only a step that writes asks
// for one (once per run, the first step that writes); a step that only looks takes what the last probe of
// the same mount found in this process. Blocks on the folder: worker threads only.
struct VolumeProbe {
    bool ownersShown = true; // a file this user makes there shows as hers
    bool modesStick = true; // the sticky bit set on a folder she makes there shows
    // She may change the mode of a folder she makes there at all. A share that shows her files as another
    // user's, and checks permissions by what it shows (CIFS mounted without uid= set to her, bindfs --map),
    // lets only that user set their modes and times: rsync cannot keep them there.
    bool attributesSettable = true;

    // Probes the volume holding the folder open at `folder` now, and remembers what it found for that
    // mount. The folder is made at a name nobody can guess and removed at once. Where nothing can be made,
    // both count as kept, and nothing is remembered.
    static VolumeProbe of(int folder);
    // What the last probe of the mount holding the folder open at `folder` found; none when none was made
    // in this process. Writes nothing.
    static std::optional<VolumeProbe> remembered(int folder);
    // What the last probe of that mount found, else what a probe finds now: for a step that writes.
    static VolumeProbe known(int folder);
    // What the last probe of that mount found, else what its mount tells (mounted): for a step that must
    // write nothing there. Owners count but where the mount's options give every file one owner, or on a
    // FUSE driver's mount where the folder itself, made by her, shows as another's (sshfs without idmap,
    // bindfs --map); modes stick but where the mount's options decide them.
    static VolumeProbe looked(int folder);
    // What the mount table says of the mount holding the folder open at `folder`; nothing decided where it
    // cannot be read.
    static MountedModes mounted(int folder);
};

} // namespace mv

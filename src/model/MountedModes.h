#pragma once

#include <QString>

namespace mv {

// What a share's mount options decide of the modes and owners it shows. A CIFS or SMB3 share mounted
// without the Unix or POSIX extensions, and without keeping modes in its ACLs, shows every folder with the
// mount's dir_mode, every file with its file_mode and, without those extensions or with forceuid, every
// owner as its uid: a chmod there answers success and changes nothing anyone sees. With noperm the system
// checks no permissions at all, so whoever reaches the mount may write anything in it, whatever the modes
// say. A FUSE driver shows whatever owners and modes it likes, and its own options, which say how, never
// reach the mount table: sshfs shows the server's owners unless idmap=user maps hers to her, bindfs those
// its --map and --perms give. Other file systems decide their modes themselves.
struct MountedModes {
    bool modesFromOptions = false; // a mode change changes nothing shown
    bool ownersFromOptions = false; // every file shows the uid= owner, whoever made it
    bool permissionsUnchecked = false; // noperm: every local user who reaches it may write in it
    bool fromDriver = false; // a FUSE driver decides the owners and modes shown, by options nobody sees

    // The decision for a mount of type `type` (as the mount table names it: "cifs", "smb3", "fuse.sshfs")
    // whose own options are `options`, as the mount table gives them ("rw,vers=3.1.1,nounix,dir_mode=0777").
    static MountedModes of(const QString& type, const QString& options);

    bool operator==(const MountedModes&) const = default;
};

} // namespace mv

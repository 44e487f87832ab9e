#pragma once

#include "engine/restore/OthersEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

#include <sys/types.h>

namespace mv {

// What one item of a backup holds that a restore may read, judged before rsync reads any of it. rsync reads
// by names below the folder it is handed, and in a folder others may write in another member could rename
// anything of hers aside and put a look-alike of his at its name between the check and the copy. So before
// the entries of a folder of hers that others may write in are judged, the folder is made hers alone: the
// others' write access is taken away through the descriptor opened for it, never by name. From then on no
// one else can add, remove or rename an entry in it, and what was judged is what rsync reads. A folder whose
// entries others could still change (one that is not hers, where it is not sticky) is left out, never read.
// On a share whose mount decides the modes nothing can be made hers alone, and anyone who may write on it
// may change what it holds anyway: her folders there are read as they stand, and the restore says so.
// The item itself is judged as an entry of the folder holding it, and so is every folder on the way to it.
// A restore hands rsync the list of names found here, never a folder to walk.
struct ItemEntries {
    struct Entry {
        QString name; // relative to the folder holding the item: the item's own name first
        mode_t kind = 0; // S_IFREG, S_IFDIR, S_IFLNK…; 0 when it could not be looked at
        bool operator==(const Entry&) const = default;
    };
    // A folder of the item that is not read, and why, in the program's words.
    struct LeftOut {
        QString name; // as entries are named
        QString reason;
        bool operator==(const LeftOut&) const = default;
    };
    // Whether the walk makes what it finds safe to read, or only looks (to count what a restore will bring
    // before it starts): looking judges the same, as if the folders had been made hers alone.
    enum class Walk { settling, looking };

    QList<Entry> entries; // each folder before what it holds; nothing of another user's, nothing left out
    QList<OthersEntry> others; // what other users put there, which is left out
    QList<LeftOut> leftOut;
    QStringList
        madeHersAlone; // her folders whose others' write access was taken away, as the backup names them
    // False on a volume that shows every file as another user's (sshfs without idmap): owners tell
    // nothing there, so nothing is left out for its owner.
    bool ownersShown = true;
    // False where the backup's mount decides the modes (a share mounted with dir_mode=0777): her folders
    // others may write in could not be made hers alone, and were read as they stand.
    bool modesKept = true;

    // The entries of the item `relative` (a path inside the backup folder open as `backup`; empty for the
    // whole backup, whose entries are then named from its top), or why the item cannot be read, naming the
    // backup folder as the person knows it (`folder`). Blocks on the backup: worker threads only.
    static std::expected<ItemEntries, QString> of(
        int backup, const QString& folder, const QString& relative, Walk walk);

    // What the restore tells of what it left out apart from other users' entries (OthersEntry::told): "“old”
    // in the backup was not restored: …", naming the first and counting the rest. `folders` is not empty.
    static QString told(const QList<LeftOut>& folders, OthersEntry::Tense tense);
    // What the restore tells of how it read the backup: the folders it made hers alone, that its mount
    // decides the modes, and that owners tell nothing on the backup's volume. Empty when there is none.
    QStringList notes() const;

    bool operator==(const ItemEntries&) const = default;
};

} // namespace mv

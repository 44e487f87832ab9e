#pragma once

#include "engine/place/InTheWay.h"
#include "engine/run/FolderIdentity.h"
#include "model/MountedModes.h"
#include "model/PathValidationError.h"
#include "platform/FileDescriptor.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

namespace mv {

// A versioned destination folder (VersionedStore) as one look finds it: opened once, and each of the
// program's names in it looked at from that descriptor, never through a link. Others may write in a folder
// shared by a group or by everyone, so a name counts only when what stands there is the own of the user the
// program runs as: a real file with no other name (the marker, the record, a note) or a real folder (a
// snapshot). Anything else at a name the program reads is in the way: it is never read, removed or pruned,
// and the step that meets it stops, saying what stands there and whose it is. Only where nobody else may
// rename the user's entries (a folder of the user's own, or a sticky one) does a name stay one version's:
// elsewhere the folder keeps no versions (othersMayRename). On a drive that keeps no owners (FAT, exFAT,
// NTFS), or a share that shows every file as one user's (sshfs without idmap), every entry shows that user,
// and only what an entry is counts. Whether the volume does so is found by making something there
// (VolumeProbe), which only a step that writes does: looking never writes. Blocks on the folder: worker
// threads only.
class VersionsFolder {
public:
    // Whether opening the folder may probe its volume (VolumeProbe), which writes in it.
    enum class Probe {
        never, // a look: what the last probe of its volume found, else what its mount options tell
        unlessKnown, // a step that writes, after the run's first: probes only a volume not probed yet
        anew, // the first step of a run that writes
    };

    // The folder at `path`, looked at now; none when it cannot be opened as a folder.
    static std::optional<VersionsFolder> open(const QString& path, Probe probe = Probe::never);

    const QString& path() const { return m_path; }
    int descriptor() const { return m_folder.get(); }

    // Why the folder keeps no versions, or the first thing in the way at one of the program's names, in
    // words for the person; none when all is the user's own.
    std::optional<PathValidationError> inTheWay() const;
    // Why the folder keeps no versions: others may rename what is in it (it is writable by others and not
    // sticky, or another user owns it), so that no name there tells one of the user's versions from another,
    // and a step that acts by name could act on the wrong one. Nothing where the volume keeps no modes.
    std::optional<PathValidationError> othersMayRename() const;
    // Whether others may rename what is in it (othersMayRename): a look at its versions cannot be sure which
    // is which by their names.
    bool namesMayBeExchanged() const { return othersMayRename().has_value(); }
    // The same, at the names `names` alone.
    std::optional<PathValidationError> inTheWayAt(const QStringList& names) const;

    // Whether the user's own marker says the folder's snapshots are the program's.
    bool holdsMarker() const { return isOwnFile(m_markerName); }
    // Whether only the snapshots the record names are the folder's (VersionedStore::recordedOnlyFileName).
    bool countsOnlyRecorded() const;
    // The snapshots the user's own record names, the first finished first; none without one.
    const QStringList& recorded() const { return m_recorded; }
    // The snapshots the user's own notes say are unfinished: a snapshot the record names is finished,
    // whatever a note says.
    QStringList unfinished() const;
    // The snapshots the record names that the user's own notes still say are unfinished: a step cut short
    // after it recorded one left its note, which is no longer true.
    QStringList notedButFinished() const;
    // The finished snapshots, the one finished last at the end: the user's own folders named like a
    // snapshot, but the unfinished ones; where only recorded snapshots count, only those the record names.
    QStringList snapshotNames() const;

    // Whether anything at all, even a dangling link, stood at `name` when the folder was looked at.
    bool holds(const QString& name) const { return m_seen.contains(name); }
    // Whether a real folder of the user's stands at the snapshot name `name`.
    bool isOwnSnapshot(const QString& name) const;
    // Whether a real file of the user's, with no other name, stands at `name`.
    bool isOwnFile(const QString& name) const;
    // Which folder or file stood at `name` when the folder was looked at; none when nothing did.
    std::optional<FolderIdentity> identityOf(const QString& name) const;

    static QString noteName(const QString& snapshot);

private:
    VersionsFolder(QString path, FileDescriptor folder);
    void look();
    bool isOwn(const struct stat& status) const;
    std::optional<PathValidationError> obstacle(const QString& name) const;
    // The names whose entries count only when they are the user's own.
    QStringList namesToCheck() const;

    QString m_path;
    FileDescriptor m_folder;
    QString m_markerName;
    bool m_keepsModes = true;
    bool m_modesStick = true; // a mode set on a folder the user makes there shows (VolumeProbe)
    MountedModes m_mounted;
    bool m_keepsOwners = true; // and shows those of the user's own files as the user's (ShownOwners)
    uid_t m_self = 0;
    QHash<QString, struct stat> m_seen; // the program's names, and those named like a snapshot
    QStringList m_recorded;
};

} // namespace mv

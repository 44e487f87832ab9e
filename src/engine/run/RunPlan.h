#pragma once

#include "engine/run/FolderIdentity.h"
#include "engine/run/NameCollision.h"
#include "engine/run/SSHEndpoint.h"
#include "engine/run/WriterIdentity.h"
#include "model/Enumerations.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace mv {

class CheckedFolders;

// Everything one rsync run of one destination needs, resolved: the executable, the whole argument vector,
// the child's environment and the paths. A plan owns copies of all it holds, so it is copied freely.
struct RunPlan {
    QUuid jobID;
    QString jobName;
    QUuid destinationID;
    QString destinationName;
    QString sourcePath; // normalised, without a trailing "/"
    BackupMode mode = BackupMode::incremental; // the destination's modeOverride, else the job's mode
    QString executable; // absolute path of rsync
    QStringList arguments; // rsync's argument vector, without the executable
    QMap<QString, QString> environment; // the child's whole environment
    // Folders opened and checked before rsync starts, which its arguments name as /proc/self/fd/N: rsync
    // gets them under the same numbers (SubprocessSpec::inherited). Whoever made the plan keeps them open
    // until rsync has started.
    QList<int> inheritedDescriptors {};
    QString targetPath; // where rsync writes: the new snapshot folder, else the destination folder (for SSH
                        // the remote path, without user and host)
    bool targetIsRemote = false;
    // The local or network destination folder the plan found (for a versioned run, the folder of the
    // versions): rsync and the partial folder work only in that folder, whatever stands at its name since.
    std::optional<FolderIdentity> destinationIdentity;
    // Whether what a backup writes in the local or network destination may let others write (FolderSharing):
    // there rsync gives nothing it makes write access for others, and only an earlier version that is hers
    // alone is linked from.
    bool othersMayWriteBelow = false;
    // A local or network target that is another user's folder (a group's, say): only that user may set the
    // folder's own time, mode and owner.
    bool targetIsAnothers = false;
    // A local or network destination on a share that lets this user set no mode or time of what she makes
    // there (DestinationFolder::attributesRefused): rsync is asked to keep neither, and what it still could
    // not set is no note of hers; the run's destination note says once what the share keeps.
    bool attributesRefused = false;
    // The new snapshot folder of a versioned run. On a server, the name it starts from: the remote command
    // takes the first free one from there (VersionedStore::snapshotNameChoices).
    std::optional<QString> snapshotPath;
    // Whether building this plan made the snapshot folder; only such a folder is this attempt's to discard.
    bool createdSnapshotFolder = false;
    // The local snapshot folder as it was made: only that folder is written, finished or discarded by the
    // run, whatever comes to stand at its name since.
    std::optional<FolderIdentity> snapshotIdentity;
    // The local earlier version rsync compares with (--link-dest), and the folder of the user's the plan
    // checked at that name: rsync reads that folder, never what comes to stand at the name since.
    std::optional<QString> linkBase;
    std::optional<FolderIdentity> linkBaseIdentity;
    // The folders rsync is handed by descriptor once the transfer opened and checked them (CheckedFolders);
    // none until then, and for a run that names its target.
    std::shared_ptr<const CheckedFolders> checkedFolders;
    // The program's own files below the transfer's root (OwnFiles): rsync neither copies nor deletes them.
    QStringList leftOut;
    qint64 retention = 1; // the destination's retention, at least 1
    DestinationKind destinationKind = DestinationKind::local;
    bool isSSH = false;
    SSHEndpoint server; // an SSH run's, with the folder it writes into as its path; empty for other runs
    // Who writes: rsync keeps this writer's temporary files in a folder of its own (PartialFolder).
    WriterIdentity writer;
    // An SSH run whose key passphrase is in the keyring, looked up once for the attempt: the ssh options,
    // the askpass variables and the server checks all follow this one answer.
    bool usesStoredPassphrase = false;
    bool sourceChangedWhileCopying = false;
    // Names of the source the destination would keep as one, which the arguments leave out (the later one
    // of each pair): the run says so in its summary and log.
    QList<NameCollision> nameCollisions;
    // The volume the checks found a local or network destination on, to tell after the transfer whether
    // it is still there; none for SSH or when it could not be read.
    std::optional<QString> destinationVolume;
    // What the destination's file system cannot keep (FileSystemTraits::note), told in the summary of its
    // runs until one has succeeded; none where it keeps everything.
    std::optional<QString> destinationNote;

    bool operator==(const RunPlan&) const = default;
};

} // namespace mv

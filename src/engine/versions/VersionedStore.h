#pragma once

#include "engine/run/FolderIdentity.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <expected>
#include <functional>
#include <optional>

namespace mv {

struct RunPlan;

// Dated snapshot folders of versioned destinations: their names, the marker that says a folder's snapshots
// are ours, pruning old ones after a successful run, and discarding what an attempt left unfinished.
// Nothing is ever removed from a folder that does not hold the marker, and symbolic links are never
// followed. Others may write in the folder (a group's, or everyone's with the sticky bit): its bookkeeping
// and its snapshots count only when they are the user's own (VersionsFolder), and what else stands at their
// names stops each step that would read or act on it.
//
// A snapshot is unfinished from before its folder is made until its run has succeeded: a note beside it
// says so, so that a copy cut short even by the end of the program (a power cut, a kill) is never taken
// for a version. An unfinished snapshot is never listed, never counts toward retention and never becomes
// a hard-link base, and the next run of its destination removes it first.
//
// A name is the wall-clock time its run started, which summer time ending or a clock set back repeats or
// puts out of order. So a run never writes into a folder it did not make (a name that is taken gives way to
// the next free second), and which snapshot is newer is told by the order they were finished in
// (SnapshotOrder), never by their names. In a store begun before that order was kept, the snapshots it does
// not name count as older than every recorded one, in the order of their names.
namespace VersionedStore {

// The file in a versioned destination folder that says its snapshots are ours, and its exact content.
inline constexpr char markerFileName[] = ".marrowVale-versions";
inline constexpr char markerContent[] = "Marrowvale versioned snapshots\n";
// The file beside the marker of a folder made a store by a copy that records every snapshot it finishes
// (SnapshotOrder): there, the recorded snapshots are the only ones, so a folder named like a snapshot that
// was there before, or was put there since, is never listed, restored from or removed. A marker without it
// was written by an earlier copy, which kept snapshots before it kept the record: there, every folder named
// like a snapshot counts. Earlier copies neither read nor remove it.
inline constexpr char recordedOnlyFileName[] = ".marrowVale-recorded";
inline constexpr char recordedOnlyContent[]
    = "Marrowvale versions are the snapshots named in .marrowVale-finished\n";
// The note beside a snapshot being written: this prefix followed by the snapshot's name.
inline constexpr char unfinishedNotePrefix[] = ".marrowVale-unfinished-";

// Makes `folder` a store unless it holds the user's own marker: the note that only recorded snapshots
// count, then the marker, so that what the folder holds already is never taken for a snapshot. Throws
// PathValidationError saying what stands there and whose it is when something not the user's own stands
// at one of the program's names (VersionsFolder), before anything is made. A failure to make them only
// means the folder's snapshots will never be pruned.
void createMarkerIfMissing(const QString& folder);

// How many names a new snapshot may try: its start's second and the ones after it.
inline constexpr int nameChoices = 60;

// The names a snapshot of a run started at `time` may take, in order: the time in the system's time zone as
// "yyyy-MM-dd_HHmmss", then each following second's. Counted on the name, so each sorts after the one
// before even where the zone's offset changes.
QStringList snapshotNameChoices(const QDateTime& time);

// Whether a folder name reads as a snapshot (the seconds may be left out).
bool isSnapshotName(const QString& name);

// Makes the folder of a new snapshot in `folder` for a run started at `time`, noted unfinished before it is
// made. Its name is the first of snapshotNameChoices(time) that nothing in `folder` holds, so a run never
// writes into a snapshot it did not make. Answers the name, and sets `made` to the folder it made, by which
// the run tells it from anything put at its name since. Throws PathValidationError when every name is
// taken, the note cannot be written or something is in the way, FileSystemError when the folder cannot be
// made.
QString makeSnapshot(const QString& folder, const QDateTime& time, FolderIdentity* made = nullptr);

// The snapshot at `snapshotPath` was written in full: it is a version from now on, the newest of its folder.
// Fails with why it could not be noted (among them what stands in the way of the record, of the snapshot's
// note or of the snapshot itself, and a folder at its name that is not `written`, the folder the run made
// and wrote), which leaves the snapshot unfinished. `stillWanted`, when given, is asked once all was looked
// at, just before the record is written: a run that stopped meanwhile leaves its snapshot unfinished.
std::expected<void, QString> finishSnapshot(const QString& snapshotPath,
    const std::function<bool()>& stillWanted = {},
    const std::optional<FolderIdentity>& written = std::nullopt);

// Removes every unfinished snapshot of `folder`, and notes left without their snapshot or beside one the
// record names finished, in a folder that holds the marker; answers the removed snapshots. Call it only
// while no run writes to `folder`: with the folder's lease held (FolderLease), by its owner's run. Throws
// PathValidationError when a removal fails or something is in the way, before anything is removed.
QStringList discardUnfinishedSnapshots(const QString& folder);

// root + "/" + the snapshot of `root` finished last, other than `excluding`; none when there is none or the
// folder cannot be read. `seen`, when given, is set to the folder that stood at its name when it was judged.
std::optional<QString> latestSnapshot(
    const QString& root, const std::optional<QString>& excluding, FolderIdentity* seen = nullptr);

// root + "/" + every snapshot of `root`, the one finished last first: the user's own folders (never a file,
// a link or another user's folder) named like a snapshot but the unfinished ones; in a folder without the
// marker, or with the note that only recorded snapshots count, only those the record names.
QStringList snapshots(const QString& root);

// snapshots(), and whether others may rename what is in `root` (VersionsFolder::othersMayRename): a folder
// an earlier copy kept versions in that the program now refuses. There, another user may have exchanged
// two versions' names, so a name's date tells nothing sure of which version is which. Writes nothing.
struct SnapshotList {
    QStringList paths;
    bool namesMayBeExchanged = false;
};
SnapshotList listSnapshots(const QString& root);

// The moment a snapshot folder's name stands for, read as a time in `zone` ("2026-12-10_143005" or the
// minute form "2026-12-10_1430"); nothing for any other name.
std::optional<QDateTime> snapshotDate(
    const QString& path, const QTimeZone& zone = QTimeZone::systemTimeZone());

// Removes the snapshots of `root` beyond the `retention` finished last, newest of the old ones first, and
// answers the removed paths. Only snapshots() are candidates; the one equal to `keeping` is skipped. Each
// snapshot is noted unfinished and taken out of the record while it is removed, so one whose removal is cut
// short by the end of the process is no version any more, and the next run removes the rest. Answers why it
// stopped when `root` holds no marker or something stands in the way (nothing is removed), or a removal
// failed (those removed before stay removed; the one that failed stays listed).
// `mayRemove` is asked about each candidate just before its removal begins; one it refuses is skipped too.
std::expected<QStringList, QString> prune(const QString& root, qint64 retention,
    const std::optional<QString>& keeping,
    const std::function<bool(const QString& snapshot)>& mayRemove = {});

// Removes the snapshot folder of a versioned attempt on a local or network destination that did not
// complete (failed, cancelled, or refused after its folder was made), and then its unfinished note, so
// that a partial copy never counts as a kept version. Only that folder is touched, only when the attempt's
// plan created it, when it is a real folder with a snapshot name inside a folder holding the marker, and
// never when it is the attempt's hard-link base. Where the plan knows the folder it made, only that folder
// is emptied, through a descriptor of it, and its name then removed only while it names an empty folder:
// anything else at the name (an earlier version renamed there) is left as it is, and so is its note. Answers
// the removed path, or none when the attempt made no snapshot of its own there; fails with why when the
// folder or its note could not be removed, or cannot be seen any more (a drive pulled out): it then stays,
// noted unfinished, for the next run.
std::expected<std::optional<QString>, QString> discardUnfinishedSnapshot(const RunPlan& plan);

} // namespace VersionedStore
} // namespace mv

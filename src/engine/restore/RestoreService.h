#pragma once

#include "engine/restore/ItemEntries.h"
#include "engine/restore/KeptFolder.h"
#include "engine/restore/OthersEntry.h"
#include "engine/restore/RestoreCheck.h"
#include "engine/restore/RestorePlan.h"
#include "engine/restore/RestoreSource.h"
#include "engine/run/PreflightFailure.h"
#include "model/PathValidationError.h"

#include <QStringList>

#include <expected>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

struct AppSettings;
class VolumeLane;

// Turns a restore request into a checked plan, builds the rsync arguments of each item, and finds what a
// restore would write over before it runs.
namespace RestoreService {

// The plan, or the first problem in this order: nothing selected, no rsync, the backup folder missing or
// not one to restore from (RestoreSource::open), an item outside the backup, an item gone, a target inside
// the backup, no valid chosen folder. Reads the file system to test that paths exist and to learn what the
// backup's file system keeps. Each item notes which folder the backup folder was.
std::expected<RestorePlan, PreflightFailure> makePlan(
    const RestoreRequest& request, const AppSettings& settings);

// What copying one item takes, found right before its rsync starts: the backup folder opened, which rsync
// reads through (inheriting its descriptor), rsync's arguments, the file naming every entry of the item that
// rsync reads (those the check judged, less what the copy keeps at the target), the folders of the person's
// the copy keeps where the backup holds something else, and what the check found (ItemEntries): other users'
// entries and folders it leaves out, and how it made the item safe to read.
struct RestoreCopy {
    RestoreSource source;
    QString sourcePath; // the item, reached through the backup folder opened (RestoreSource::path())
    QStringList arguments;
    QString namesFile;
    QList<KeptFolder> keptFolders;
    ItemEntries entries;
};

// The rsync arguments that copy one item: the entries named in `namesFile` (writeNames), read from the folder
// holding the item, into its target's folder; for the whole backup, read from the backup folder into the
// target itself: the folder restored into keeps its own mode, owner and time, never those of the backup's
// folder (a shared folder's). rsync walks no folder: it reads only the names the check judged. With the modes
// the backup kept (where its file system keeps none, the person's defaults for new items). Keeping existing
// items also keeps a file or link that stands where the backup holds a folder (the folder is left out); to
// find those it reads the folders the backup and the target have in common. Replacing leaves out `kept`
// (keptFolders). What other users put in the backup (`others`) is left out. The program's own folder is left
// out where it lies in the target (OwnFiles). A file takes its place only once it has arrived whole: whatever
// stops the copy, each file at the target is as it was or the backup's whole.
QStringList arguments(const RestoreItem& item, bool overwriteExisting, const QList<KeptFolder>& kept = {},
    const QString& namesFile = {}, const QList<OthersEntry>& others = {});

// The folders of the target where the backup holds a file or a link, which replacing keeps: rsync would
// delete an empty one to make way, and fail on any other. Keeping existing items keeps them anyway (none).
// Reads the folders the backup and the target have in common.
QList<KeptFolder> keptFolders(const RestoreItem& item, bool overwriteExisting);

// Writes the names of `entries`, each ended by a NUL, into a new file of this user's that only it may read,
// and answers its path, or why it could not.
std::expected<QString, QString> writeNames(const QList<ItemEntries::Entry>& entries);

// The item's copy: the backup folder the plan checked, opened (or why it cannot be read from any more), the
// item judged (ItemEntries, made safe to read unless `walk` only looks, as a check before the restore does),
// its kept folders, its names file and its arguments, all found through the folder opened. Writes nothing
// at the target. Blocks on the backup and the target: worker threads only. The caller removes the names
// file once rsync has ended (discard) and keeps the copy until then.
std::expected<RestoreCopy, QString> prepareCopy(
    const RestoreItem& item, bool overwriteExisting, ItemEntries::Walk walk = ItemEntries::Walk::settling);
// Removes what prepareCopy made for the copy. Blocks on this computer's disk: worker threads only.
void discard(const RestoreCopy& copy);

// Makes the folders missing between the item's base folder and the folder rsync writes into, so an item
// several folders deep can be restored into a new folder. The base folder itself is never made: when it
// is missing nothing is made and the problem is answered. Call it right before copying the item.
std::optional<PathValidationError> createTargetFolders(const RestoreItem& item);

// The regular files restoring the item writes: those it holds in the backup, without its folders and links
// and without what the restore leaves out (other users' entries, folders it cannot read safely, unfinished
// copies in partial folders, what it keeps at the target), and, when existing items are kept, without those
// already at their places in the target. 1 or 0 for an item that is one file; 0 when the backup folder can no
// longer be read. Only looks: changes nothing in the backup.
qint64 filesToWrite(const RestoreItem& item, bool overwriteExisting);

// What a restore of the plan would write over, at most 200 names per item, found by one dry run per item,
// each with what the backup holds in its place (looked at without following a link), and the folders the
// restore keeps. When a dry run cannot start or ends with an rsync error (other than files vanishing), the
// check's note says it could not be completed and why, in the program's words, so the answer never lets a
// restore replace files unasked. Never fails. Its work on the backup and the target goes through `lane`,
// which outlives the task.
QCoro::Task<RestoreCheck> scanConflicts(RestorePlan plan, VolumeLane& lane);

} // namespace RestoreService
} // namespace mv

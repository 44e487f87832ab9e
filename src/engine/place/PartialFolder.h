#pragma once

#include "engine/place/InTheWay.h"
#include "engine/run/FolderIdentity.h"
#include "engine/run/RunPlan.h"
#include "engine/run/WriterIdentity.h"
#include "platform/FileDescriptor.h"

#include <QString>

#include <expected>
#include <optional>

namespace mv::PartialFolder {

// The partial folder (folderName) of a target, around one transfer. It holds the partial
// files rsync resumes from, which any writer of the folder may use, and a folder of each writer's own where
// its rsync writes its temporary files (rsync's temporary folder): a writer that takes the folder over from
// one not heard from for a while (a computer asleep) never removes what that one may still write. rsync
// refuses to start without its temporary folder; it is made just before the transfer, never by the checks,
// so that a run stopped before (a mirror waiting for confirmation) leaves nothing in the destination.

// The folder inside the target where rsync keeps partial files and writes its temporary ones; rsync
// leaves it out of transfers, deletions and previews.
inline constexpr char folderName[] = ".rsync-partial";

// How the folders of writers' temporary files are named, which tells them from anything else there.
inline constexpr char writerFolderPrefix[] = "writer.";

// The name, inside the partial folder, of the folder of `writer`'s temporary files. It tells the writer's
// computer, boot, PID namespace and process, so that another writer can judge from it alone whether that
// one has ended (WriterIdentity::hasEnded).
QString writerFolderName(const WriterIdentity& writer);
// The writer whose folder `name` is; none when it names none.
std::optional<WriterIdentity> writerOf(const QString& name);
// The plan's writer's folder, relative to the target: rsync's temporary folder.
QString ownFolder(const RunPlan& plan);

// Makes the partial folder in the plan's local or network target, letting whoever may write in the target
// write in it too (sticky where others may), and the writer's own folder inside, which only its writer may
// write in, and removes the folders of this computer's writers known to have ended; whether this call made
// the partial folder. Everything is made, listed and removed relative to folders opened as real folders,
// never through a link someone else put there: the target too when it is the run's new snapshot, opened from
// the folder of the versions, and only while it is this user's. Throws PathValidationError or
// FileSystemError when it cannot, and FileSystemError saying what stands there (inTheWayText) when the
// snapshot, the partial folder, or the writer's own folder, is something else than a real folder this user
// can write in: a link, a file, a named pipe, another user's folder.
bool prepare(const RunPlan& plan);

// What prepareIn made ready: whether it made the partial folder, and the partial folder and the writer's own
// folder as it opened and checked them, which the transfer hands to rsync by descriptor.
struct Prepared {
    bool made = false;
    FileDescriptor partial;
    FileDescriptor own;
};
// The same in the target open at `target`, which the caller opened and checked.
Prepared prepareIn(int target, const RunPlan& plan);

// The words of a run that stopped before writing anything because `obstacle` stands at `path`: what it is,
// whose, and who may remove it.
QString inTheWayText(const QString& path, const InTheWay& obstacle);

// After the transfer, never through a link. The writer's own folder goes: the temporary file of a file in
// flight was moved to the partial files by rsync as it stopped, and none other is resumed from. So do the
// folders of writers known to have ended (a killed run of this computer). A transfer that succeeded, or whose
// partial files are of no use (`discardPartials`), leaves no partial files either: whatever an earlier,
// killed run left there goes too, but the folders of other writers stay. The partial folder goes once empty.
// The target folder's own times stay as the transfer left them. Never throws: what cannot be removed stays,
// and when it was to go, the failure is a sentence for the person. rsync keeps the unfinished copy of a file
// in a partial folder beside it: `failedFile`, the file whose write ended the transfer, names one more
// partial folder to go with the target's when the partials are discarded.
std::expected<void, QString> tidy(
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile = std::nullopt);
// The same in the target open at `target`, where the transfer prepared the partial folder of identity
// `prepared`: that folder is the program's whatever mode rsync gave the target since.
std::expected<void, QString> tidyIn(int target, const std::optional<FolderIdentity>& prepared,
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile = std::nullopt);

// Whether `file`, a path rsync names, is in a folder rsync writes its temporary files in: a partial folder
// or a writer's own folder inside one, named by name or as handed on (/proc/self/fd/N).
bool holdsTemporary(const QString& file);

// The partial folder beside `file`, where rsync keeps its unfinished copy.
QString besideFile(const QString& file);

} // namespace mv::PartialFolder

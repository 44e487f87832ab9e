#pragma once

#include "platform/Clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

namespace DirectoryTools {

// Creates the folder `path` (used as given) with the folders above it. Does nothing when a folder is
// already there. Throws PathValidationError when a file is in the way, FileSystemError when the system
// refuses.
void createDirectoryIfNeeded(const QString& path);

// Exclusion patterns as the checks below read them, in rsync's way for names: each is trimmed; one ending
// in "/" (stripped) leaves out folders only; one still holding a "/" matches a path, not a name, and is left
// out of these checks (it then excludes nothing, so a check never finds a source emptier than it is).

// Whether the folder holds at least one direct child whose name none of the exclusion patterns match. A
// folder that cannot be listed answers false.
bool containsIncludedItem(const QString& path, const QStringList& patterns);

// Whether the tree below the folder holds a file rsync would copy: a regular file or a symbolic link (kept
// as a link) whose name no pattern excludes, in a folder none excludes. Empty folders, pipes, sockets and
// devices are no such file. Stops at the first one found; follows no link. A folder inside that cannot be
// read answers true (it may hold one, and the run then says what it could not read); a folder that cannot
// be listed at all answers false.
bool holdsIncludedFile(const QString& path, const QStringList& patterns);

inline constexpr qint64 quickSizeEntryLimit = 300'000;

// The bytes of the regular files under `path`, hidden files and folders skipped; absent when `budget`
// seconds pass or more than `entryLimit` entries are met before the walk ends, or the folder cannot be
// walked. Blocks its caller for at most about the budget.
std::optional<qint64> quickSize(const QString& path, double budget, Clock& clock = Clock::system(),
    qint64 entryLimit = quickSizeEntryLimit);

} // namespace DirectoryTools

} // namespace mv

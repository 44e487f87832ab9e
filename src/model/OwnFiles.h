#pragma once

#include <QString>
#include <QStringList>

// Where the program's own files (AppPaths) lie in the folders a run reads and writes, so that the run leaves
// them alone: nothing a run writes may replace or delete the support folder, which holds the history, the
// configuration and the lock, and the runtime files mean nothing to anyone but the running program. Folders
// reached under other paths (a bind mount) count as the folders they are, so this reads the file system:
// call it off the main thread.
namespace mv::OwnFiles {

// The paths below `source` of the runtime files that lie within it.
QStringList runtimeFilesWithin(const QString& source);

// What a run from `source` into `target` leaves out, each a path below the run's folders: the support
// folder when it lies within `target`, and the runtime files that lie within `source`.
QStringList leftOut(const QString& source, const QString& target);

} // namespace mv::OwnFiles

#pragma once

#include <QByteArray>
#include <QString>

namespace mv::AtomicFile {

// Writes `bytes` to `path` in full beside it and then puts the file in place, so a reader sees the old
// file or the new one, never half of one. The file is owner-only (0600). A link at `path`, as a person may
// choose in a save dialog, has its target replaced. Throws FileSystemError.
void write(const QString& path, const QByteArray& bytes);

// The same for a file the program keeps for itself: only a regular file (or nothing) at `path` is
// replaced; a link or anything else there is refused, never written through.
void writeOwn(const QString& path, const QByteArray& bytes);

} // namespace mv::AtomicFile

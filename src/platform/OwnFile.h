#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

#include <expected>
#include <optional>

#include <sys/types.h>

namespace mv::OwnFile {

// Why a file the program keeps for itself could not be opened.
struct Failure {
    int error = 0; // open(2)'s errno; 0 when something other than a regular file is at the path
    QString reason; // for a person: the system's reason, "it is a link" or "it is not a regular file"

    // Nothing is at the path, or a path through something that is not a folder.
    bool missing() const;
};

// Opens a file the program keeps for itself, with open(2)'s `flags` and `mode`: never through a link, never
// waiting on a pipe or a device, and only when it is a regular file.
std::expected<FileDescriptor, Failure> open(const QString& path, int flags, mode_t mode = 0600);

// Why whatever is at `path` may not be replaced by one of the program's files: a link, a folder, a pipe.
// None when nothing or a regular file is there.
std::optional<QString> problemReplacing(const QString& path);

} // namespace mv::OwnFile

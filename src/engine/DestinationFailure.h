#pragma once

#include "engine/RsyncEvent.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace mv {

// One of rsync's lines saying that an item could not be made or written at the destination, such as
//   rsync: [receiver] mkstemp "/media/usb/.rsync-partial/a:b.txt.Ugu6Ol" failed: Invalid argument (22)
//   rsync: [generator] symlink "/media/usb/link" -> "target" failed: Function not implemented (38)
// rsync before 3.2 prints no "[receiver]"; the reader takes either.
struct DestinationFailure {
    enum class Operation {
        createFile, // the temporary file a regular file is written into
        renameFile, // moving that file to its name
        writeFile,
        makeFolder,
        makeLink,
        lookUp, // asking the destination for an item of that name
    };

    Operation operation = Operation::createFile;
    QString path; // as rsync printed it, its escapes undone; for createFile the temporary file
    int error = 0; // the system's error number, 0 when the line gives none

    static std::optional<DestinationFailure> read(QStringView line);

    // A regular file rsync counts as transferred that the destination does not hold.
    bool lostFile() const;
    // rsync's receiver stops at a write that fails: nothing after it is stored.
    bool endsTheRun() const { return operation == Operation::writeFile; }
    // Whether the destination refused the item itself, its name or its kind, rather than failing (no
    // space, a drive gone, no permission): the rest of the run is unharmed, and the next run will be
    // refused the same way.
    std::optional<RsyncRefusal::Kind> refusal() const;
    // The item's own name; for createFile without the suffix rsync gave the temporary file.
    QString itemName() const;
};

} // namespace mv

#pragma once

#include "engine/rsync/RsyncEvent.h"
#include "engine/rsync/RsyncFailureLine.h"

#include <QString>

#include <optional>

namespace mv {

// One of rsync's lines saying that an item could not be made, written or given its time, permissions, owner
// or group at the destination, such as
//   rsync: [receiver] mkstemp "/media/usb/.rsync-partial/a:b.txt.Ugu6Ol" failed: Invalid argument (22)
//   rsync: [generator] symlink "/media/usb/link" -> "target" failed: Function not implemented (38)
//   rsync: failed to set times on "/srv/shared/.": Operation not permitted (1)
// as RsyncFailureLine reads them.
struct DestinationFailure {
    using Operation = RsyncFailureLine::Operation;

    Operation operation = Operation::createFile;
    QString path; // as rsync printed it, its escapes undone; for createFile the temporary file
    int error = 0; // the system's error number

    // None for a line about anything but a write at the destination.
    static std::optional<DestinationFailure> of(const RsyncFailureLine& line);

    // A regular file rsync counts as transferred that the destination does not hold.
    bool lostFile() const;
    // rsync's receiver stops at a write that fails: nothing after it is stored.
    bool endsTheRun() const { return operation == Operation::writeFile; }
    // rsync goes through no link at the destination: a folder on the item's way that became one as it went
    // answers ELOOP, whatever rsync tried there.
    bool metALink() const;
    // Whether the destination refused the item itself, its name or its kind, or an attribute of an item it
    // holds that it lets only the item's owner set, rather than failing (no space, a drive gone, no
    // permission to write, an item this user may not delete): the rest of the run is unharmed, and the next
    // run will be refused the same way.
    std::optional<RsyncRefusal::Kind> refusal() const;
    // The item's own name; for createFile without the suffix rsync gave the temporary file.
    QString itemName() const;
};

} // namespace mv

#pragma once

#include "engine/rsync/RsyncEvent.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace mv {

// One of rsync's lines saying what it could not do to an item, and the system's reason:
//   rsync: [sender] send_files failed to open "/src/locked.txt": Permission denied (13)
//   rsync: [receiver] mkstemp "/media/usb/.rsync-partial/a:b.txt.Ugu6Ol" failed: Invalid argument (22)
//   rsync: [generator] symlink "/media/usb/link" -> "target" failed: Function not implemented (38)
//   rsync: [generator] failed to set times on "/srv/shared/.": Operation not permitted (1)
//   rsync: [generator] delete_file: unlink(theirs.txt) failed: Operation not permitted (1)
// rsync before 3.2 names no role ("rsync: failed to set times on …"); a server's rsync of that age sends its
// lines so to a newer one. The one reader of these lines: what they mean is told by the types that use it.
struct RsyncFailureLine {
    // What rsync tried, known by its words.
    enum class Operation {
        createFile, // the temporary file a regular file is written into
        renameFile, // moving that file to its name
        writeFile,
        makeFolder,
        makeLink,
        lookUp, // asking the destination for an item of that name
        setTime,
        setPermissions,
        setOwner,
        setGroup,
        openFile, // a source file, to send it
        openFolder, // to list it
        enterFolder,
        deleteItem, // a file or a link; rsync names it relative to the destination, unquoted
        deleteFolder,
        other,
    };

    Operation operation = Operation::other; // known by rsync's words for it, as "send_files failed to open"
    // Whether the side that writes (rsync's receiver or generator) printed it, rather than the one that
    // reads: named by the role, or without one by what only that side does.
    bool atDestination = false;
    QString path; // the first path (quoted, but for a deletion's), rsync's escapes undone
    std::optional<QString> secondPath; // the one after " -> ": a link's target, or a rename's new name
    QString reason; // the system's words, such as "Permission denied"
    int code = 0; // the system's error number

    static std::optional<RsyncFailureLine> read(QStringView line);

    // Whether what rsync tried is done only at the destination: making, writing or setting an item there.
    bool writes() const;
    // The attribute an operation sets (a time, permissions, an owner or group), none for any other.
    static std::optional<RsyncRefusal::Kind> attributeSetBy(Operation operation);
    // rsync names the folder a transfer copies into "<folder>/.": the folder's own path.
    static QString withoutTopDot(QString path);
};

} // namespace mv

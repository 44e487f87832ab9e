#pragma once

#include "engine/rsync/RsyncEvent.h"
#include "engine/rsync/RsyncItemFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// The file whose write ended a run (rsync's receiver stops at the first write that fails) and what the run
// had stored before it. rsync's sender names each file as it starts sending it, before the receiver has it
// whole, and goes on sending after the one that failed: what was stored is what the sender had finished
// when it named that file.
struct RsyncStoppedWrite {
    QString path; // as the receiver's error line named it
    // As the sender named it, relative to the transfer's root; none when it was not among the latest names,
    // and the figures below are then unknown.
    std::optional<QString> name;
    qint64 filesBefore = 0; // regular files the sender had finished when it named the file
    qint64 bytesBefore = 0; // and their bytes
    qint64 lostBefore = 0; // of those, files the destination did not store
    qint64 unsentBefore = 0; // files rsync counted as transferred although it could not open them

    bool operator==(const RsyncStoppedWrite&) const = default;
};

// A source's item left out for sharing the partial folder's name.
struct RsyncPartialNamed {
    QString path;
    bool folder = true; // or a file, a link or anything else rsync does not list as a folder

    bool operator==(const RsyncPartialNamed&) const = default;
};

// What one run's output told, as RsyncOutputParser read it, each line once: the figures, the first error and
// warning lines, and the items that were not copied or stored.
struct RsyncFindings {
    RsyncStats stats;
    bool sawStatistics = false; // the closing statistics block came
    // The first 20 error lines, redacted; but for the times, permissions, owners and groups the destination
    // refused to set, which are among the refusals below and never a failure of their own.
    QStringList errors;
    QStringList warnings; // the first 20 warning lines, redacted
    // The first 20 lines of none of the kinds read here, redacted: what else came, such as the words of a
    // server's shell that could not run the command rsync sent it.
    QStringList otherLines;
    qint64 skippedNonRegular = 0; // sockets, pipes and devices rsync did not copy
    QList<RsyncTypeConflict> typeConflicts; // the first 20 items a folder at the destination kept out
    qint64 typeConflictCount = 0; // all of them
    // The first item rsync did not write for a link on its way, and how many lines said so of any item.
    std::optional<RsyncLinkOnTheWay> linkOnTheWay;
    qint64 linkOnTheWayCount = 0;
    // The folder for unfinished copies rsync was handed and found gone, or no folder, as it started (it then
    // writes nothing), told from the destination's top.
    std::optional<QString> temporaryFolderGone;
    // rsync could not make a temporary file there later on, as the folder had gone: what it was still to
    // write was not written.
    bool temporaryFolderRemoved = false;
    // The first 20 of the source's items left out for sharing the partial folder's name, and their count.
    QList<RsyncPartialNamed> partialNamedItems;
    qint64 partialNamedItemCount = 0;
    QList<RsyncRefusal> refusals; // the first 20 items the destination refused to hold
    qint64 refusalCount = 0; // all of them
    qint64 refusedLinkCount = 0; // of those, the links
    qint64 refusedAttributeCount = 0; // and the times, permissions, owners and groups not set
    qint64 lostFiles = 0; // regular files rsync counted as transferred whose write failed
    qint64 otherErrorCount = 0; // error lines about anything but a refusal
    // The error lines that name an item not read, written, set or deleted (but for a refusal to set an
    // attribute), all of them; and the files among them that rsync could not open yet counts as transferred.
    qint64 itemFailureCount = 0;
    qint64 unsentFiles = 0;
    // The first 20 of those items, redacted as kept errors are, each path told from the destination's top;
    // and the first write the destination had no room for, in its space or in the user's quota, wherever it
    // came.
    QList<RsyncItemFailure> itemFailures;
    std::optional<RsyncItemFailure> outOfSpace;
    // The write that ended the run.
    std::optional<RsyncStoppedWrite> stoppedWrite;

    bool operator==(const RsyncFindings&) const = default;
};

} // namespace mv

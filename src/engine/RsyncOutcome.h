#pragma once

#include "engine/RsyncEvent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// How one rsync run ended: its exit status, cancellation, errors and warnings. RsyncVerdict judges it.
struct RsyncOutcome {
    qint32 exitCode = 0; // rsync's exit status, or 128 + the signal that ended it
    RsyncStats stats;
    QStringList errors; // the first 20 error lines, redacted
    QStringList warnings; // the first 20 warning lines, redacted
    qint64 skippedNonRegular = 0; // sockets, pipes and devices rsync did not copy
    QList<RsyncTypeConflict> typeConflicts; // the first 20 items a folder at the destination kept out
    qint64 typeConflictCount = 0; // all of them
    // The first 20 of the source's folders left out for sharing the partial folder's name, and their count.
    QStringList partialNamedFolders;
    qint64 partialNamedFolderCount = 0;
    QList<RsyncRefusal> refusals; // the first 20 items the destination refused to hold
    qint64 refusalCount = 0; // all of them
    qint64 refusedLinkCount = 0; // of those, the links
    qint64 lostFiles = 0; // regular files counted in the statistics whose write failed
    qint64 otherErrorCount = 0; // error lines about anything but a refusal
    // The error lines that name an item not read or written (RsyncItemFailure), all of them; and the files
    // among them that rsync could not open yet counts as transferred.
    qint64 itemFailureCount = 0;
    qint64 unsentFiles = 0;
    bool cancelled = false; // cancel() was called on the controller
    std::optional<QString> logPath; // none when the log could not be written
    std::optional<QString> logUnwritten; // why not, for the person
    bool logTruncated = false; // the log reached its cap and later ordinary lines were dropped
    // Even lines the log keeps past its cap (what was not copied, errors) were dropped: it names not all.
    bool logLostEssentials = false;
    double duration = 0; // seconds from just before the launch to the end

    // "rsync exited with code 23."
    QString exitCodeText() const;
    // The first error line, or exitCodeText() when rsync printed none.
    QString firstError() const;
    // The files the transfer stored: rsync's transferred count includes the updated files, the files it began
    // but could not store and the files it could not open.
    qint64 filesStored() const;

    bool operator==(const RsyncOutcome&) const = default;
};

} // namespace mv

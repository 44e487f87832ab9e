#pragma once

#include "engine/RsyncEvent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// How one rsync run ended. The caller judges it: exit status, cancellation, errors and warnings.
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

    bool operator==(const RsyncOutcome&) const = default;
};

} // namespace mv

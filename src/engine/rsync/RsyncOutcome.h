#pragma once

#include "engine/rsync/RsyncFindings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// How one rsync run ended: its exit status, cancellation, errors and warnings. RsyncVerdict judges it.
struct RsyncOutcome {
    qint32 exitCode = 0; // rsync's exit status, or 128 + the signal that ended it
    RsyncFindings findings; // what its output told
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
    // The files the transfer stored whole: rsync's transferred count includes the updated files, the files it
    // began but could not store and the files it could not open, and the sender's count the files it sent
    // after the write that ended the run.
    qint64 filesStored() const;
    // Their bytes: never those of a file whose write failed, which was removed or kept only as a partial.
    qint64 bytesStored() const;

    bool operator==(const RsyncOutcome&) const = default;
};

} // namespace mv

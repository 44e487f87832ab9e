#pragma once

#include "engine/place/StandingItem.h"

#include <QString>

#include <optional>

namespace mv {

// One reading of rsync's whole-transfer progress line.
struct RsyncSample {
    qint64 bytesTransferred = 0;
    double percent = 0; // 0.0 to 1.0
    double bytesPerSecond = 0;
    std::optional<double> etaSeconds;
    std::optional<qint64> transferIndex; // "xfr#": files transferred so far
    std::optional<qint64> remaining; // first number of "to-chk=": files still to check (may be negative)
    std::optional<qint64> total; // second number of "to-chk=": files known in all

    bool operator==(const RsyncSample&) const = default;
};

// The figures of one run, from the progress lines, the deletions and rsync's closing statistics block.
struct RsyncStats {
    qint64 filesTransferred = 0; // the progress lines' count until the statistics block gives rsync's own
    qint64 filesCreated = 0; // regular files only: rsync's created count holds folders and links too
    qint64 filesUpdated = 0; // filesTransferred - filesCreated, never below 0
    qint64 filesDeleted = 0;
    qint64 totalFiles = 0;
    qint64 transferredBytes = 0;
    qint64 bytesSent = 0;

    bool operator==(const RsyncStats&) const = default;
};

// An item rsync could not copy because it could not remove what the destination holds in its place: a folder
// with anything in it, which a run without --delete leaves whole, or whatever rsync was not let remove.
struct RsyncTypeConflict {
    QString path; // relative to the target
    QString kind; // what the source holds there, in rsync's words: "regular file", "symlink", ...
    // What stands there, as rsync's lines tell: rsync says why it could not remove anything but a folder it
    // left whole for what is in it; a file or a link is all an item it could not unlink is known to be.
    bool folderStands = true;
    // Why rsync could not remove it, or an item inside it, when it said: the item it named, the system's
    // words and error number.
    QString removalFailedAt;
    QString removalReason;
    int removalError = 0;
    // What the run saw there once rsync had ended, on a drive or share; none on a server.
    std::optional<StandingItem> seen;

    bool operator==(const RsyncTypeConflict&) const = default;
};

// An item rsync did not make, write, set or delete at the destination because a folder on its way had become
// a link as it went (rsync checks each folder as it comes to it, and never goes through a link there): its
// line gives the system's "Too many levels of symbolic links".
struct RsyncLinkOnTheWay {
    QString path; // the item rsync named, told from the destination's top
    // What the run saw on the item's way once rsync had ended, on a drive or share; a server is not looked
    // at. Where it looked, `standsAt` is the first part of the way that is no real folder (told from the
    // destination's top) and `seen` what stands there; both empty when no link stands there now.
    bool looked = false;
    QString standsAt;
    std::optional<StandingItem> seen;

    bool operator==(const RsyncLinkOnTheWay&) const = default;
};

// An item the destination would not hold: a name its file system refuses (a ":" on a Windows drive, a
// name such as CON) or a kind of item it cannot store (a symbolic link on exFAT); or an item it holds whose
// time, permissions, owner or group it does not let this user set (a folder another user owns). The rest of
// the run is unharmed by it.
struct RsyncRefusal {
    enum class Kind { name, link, time, permissions, owner, group };
    QString path; // relative to the target; only the name when rsync's line did not tell its folder
    Kind kind = Kind::name;

    bool isAttribute() const { return kind != Kind::name && kind != Kind::link; }

    bool operator==(const RsyncRefusal&) const = default;
};

// One parsed line of rsync's output. Exactly one shape is filled: progress (sample), transferred item
// (transferredName), deletion (deletion with the stats after counting it), statistics (stats), error
// (message, isError) or warning (message).
struct RsyncEvent {
    std::optional<RsyncSample> sample = std::nullopt;
    std::optional<QString> transferredName = std::nullopt;
    std::optional<QString> deletion = std::nullopt;
    std::optional<RsyncStats> stats = std::nullopt;
    std::optional<QString> message = std::nullopt; // redacted
    bool isError = false;
};

} // namespace mv

#pragma once

#include "engine/FailureCause.h"
#include "engine/OutOfSpace.h"
#include "engine/RsyncFailureLine.h"
#include "engine/RsyncOutcome.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace mv {

// One line of rsync's that names an item it could not read, write or set, and why: "rsync: [sender] opendir
// "/src/locked" failed: Permission denied (13)", "rsync: [receiver] write failed on "/dst/a.bin": No space
// left on device (28)", "filename overflows max-path len by 125: long/…"; RsyncFailureLine reads those of
// the first shape. The summaries of a failed run are the program's sentences built from them, never rsync's
// line.
struct RsyncItemFailure {
    enum class Side { read, write, nameTooLong };
    enum class Item { folder, file, unknown };

    Side side = Side::read;
    Item item = Item::unknown;
    RsyncFailureLine::Operation operation = RsyncFailureLine::Operation::other;
    QString path; // decoded: rsync's escapes of bytes it cannot print turned back into the name
    QString reason; // the system's words, such as "Permission denied"; empty for a name too long
    int code = 0; // the system's error number, 0 when the line gives none

    // The failure a line of rsync's names, or none for any other line.
    static std::optional<RsyncItemFailure> of(QStringView line);

    // A file rsync listed and counted as transferred although it could not open it.
    bool countedButNotSent() const { return side == Side::read && item == Item::file; }
    // No room at the destination, or in the user's quota there.
    bool destinationFull() const;
    bool quotaExceeded() const;

    // The sentence and kind for a failed run whose errors name items, or none when none does: the first item
    // named (one whose content or place failed before one whose time or mode could not be set), and how many
    // more the log names. For a destination that ran out of space: the file that did not fit, its size, the
    // space there is, and what the whole run wrote before it; "is full" only when less is free than any run
    // starts with. For a quota used up, what the run wrote before it.
    static std::optional<FailureStatement> summary(const RsyncOutcome& outcome, const OutOfSpace& space = {});
};

} // namespace mv

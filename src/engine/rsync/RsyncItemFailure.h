#pragma once

#include "engine/rsync/RsyncFailureLine.h"
#include "engine/run/FailureCause.h"
#include "engine/run/OutOfSpace.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace mv {

struct RsyncOutcome;

// An item rsync could not read, write, set or delete, and why, as one of its lines names it: "rsync: [sender]
// opendir "/src/locked" failed: Permission denied (13)", "rsync: [receiver] write failed on "/dst/a.bin": No
// space left on device (28)", "filename overflows max-path len by 125: long/…"; RsyncFailureLine reads those
// of the first shape. RsyncOutputParser reads each line once into this and keeps it in the findings: the
// summaries of a failed run are the program's sentences built from it, never rsync's line.
struct RsyncItemFailure {
    enum class Side { read, write, nameTooLong };
    enum class Item { folder, file, unknown };

    Side side = Side::read;
    Item item = Item::unknown;
    RsyncFailureLine::Operation operation = RsyncFailureLine::Operation::other;
    // The item's own, rsync's escapes of bytes it cannot print turned back into the name: for a rename the
    // name the file was to take, not rsync's temporary file. As rsync printed it, which is relative to the
    // destination for a rename and a deletion, until the parser tells it from the destination's top.
    QString path;
    QString reason; // the system's words, such as "Permission denied"; empty for a name too long
    int code = 0; // the system's error number, 0 when the line gives none
    // What the destination refused, when it was that (DestinationFailure::refusal): the rest of the run is
    // unharmed by it.
    std::optional<RsyncRefusal::Kind> refusal;

    // The failure a line of rsync's names, or none for any other line: `read` is RsyncFailureLine's reading
    // of the line, which names a failure of the first shape.
    static std::optional<RsyncItemFailure> of(QStringView line, const std::optional<RsyncFailureLine>& read);

    // As the findings keep it: its words with secrets masked, as every kept line is.
    RsyncItemFailure redacted() const;

    // A file rsync listed and counted as transferred although it could not open it.
    bool countedButNotSent() const { return side == Side::read && item == Item::file; }
    // No room at the destination, or in the user's quota there.
    bool destinationFull() const;
    bool quotaExceeded() const;
    // A time, permissions, owner or group the destination lets only the item's owner set: never a failure of
    // its own, and never what a failure's words lead with.
    bool refusedAttribute() const { return refusal && RsyncFailureLine::attributeSetBy(operation); }

    // The sentence and kind for a failed run whose findings name items, or none when none does: the first
    // item named (one whose content, place or deletion failed before one whose time or mode could not be set;
    // never a refused one of those), and how many more the log names. For a destination that ran out of
    // space: the file that did not fit, its size, the space there is, and what the whole run wrote before it;
    // "is full" only when less is free than any run starts with. For a quota used up, what the run wrote
    // before it.
    static std::optional<FailureStatement> summary(const RsyncOutcome& outcome, const OutOfSpace& space = {});

    bool operator==(const RsyncItemFailure&) const = default;
};

} // namespace mv

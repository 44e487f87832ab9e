#pragma once

#include "engine/restore/ReplacedItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace mv {

// What a restore would do to what is at its target, found before it starts (RestoreService::scanConflicts):
// the files it would write over, and, apart from them, what the person must know before answering.
struct RestoreCheck {
    QList<ReplacedItem> replaced; // at most 200 per item, in the dry runs' order
    // Folders of the person's the restore keeps where the backup holds something else, and why the list may
    // be short (the check could not be completed), in the program's words; none when there is neither.
    std::optional<QString> note;

    // Whether the person is asked before the restore starts: an empty list from a check that did not
    // complete never lets a restore replace files unasked.
    bool asks() const { return !replaced.isEmpty() || note.has_value(); }

    bool operator==(const RestoreCheck&) const = default;
};

} // namespace mv

#pragma once

#include <QList>
#include <QString>

namespace mv {

// An entry of a backup that another user put there: in a folder its group or everyone may write in (a
// shared folder, a folder copied from a source its group may write in), anything not this user's may be
// another member's planting (his key, a link to a system file). A restore never brings it into the person's
// folder unasked: it is left out (found by ItemEntries), and the restore says so.
struct OthersEntry {
    QString name; // relative to the folder the item is restored into
    QString owner; // the user's name

    enum class Tense { willBe, was };
    // "“key.txt” in the backup belongs to bob, not to you, and was not restored: …", naming the first and
    // counting the rest. `entries` is not empty.
    static QString told(const QList<OthersEntry>& entries, Tense tense);

    bool operator==(const OthersEntry&) const = default;
};

} // namespace mv

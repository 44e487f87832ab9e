#pragma once

#include <QList>
#include <QString>

namespace mv {

// An entry of a backup that another user put there: in a folder its group or everyone may write in (a
// shared folder, a folder copied from a source its group may write in), anything not this user's may be
// another member's planting (his key, a link to a system file). A restore never brings it into the person's
// folder unasked: it is left out, and the restore says so.
struct OthersEntry {
    QString name; // relative to the folder the item is restored into
    QString owner; // the user's name

    // What other users put in the backup's item `relative` (a path inside the backup folder open as
    // `backup`; empty for the whole backup): each entry not this user's in a folder others may write in,
    // looked at without following a link. Only this user's folders are entered, never the partial folder
    // (which is never restored). Names start with `prefix`, the item's own name (empty for the whole
    // backup). Blocks on the backup: worker threads only.
    static QList<OthersEntry> in(int backup, const QString& relative, const QString& prefix);

    enum class Tense { willBe, was };
    // "“key.txt” in the backup belongs to bob, not to you, and was not restored: …", naming the first and
    // counting the rest. `entries` is not empty.
    static QString told(const QList<OthersEntry>& entries, Tense tense);

    bool operator==(const OthersEntry&) const = default;
};

} // namespace mv

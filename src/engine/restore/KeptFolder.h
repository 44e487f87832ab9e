#pragma once

#include "engine/place/StandingItem.h"

#include <QList>
#include <QString>

namespace mv {

// A folder of the person's at a restore's target where the backup holds a file or a link. A restore never
// deletes a folder to put something else in its place (a link planted in a shared backup would take the
// place of everything in it), so the item is left out and the folder kept as it is.
struct KeptFolder {
    QString name; // relative to the folder the item is restored into
    StandingItem::Kind backupHolds = StandingItem::Kind::link;

    enum class Tense { willBe, was };
    // "Your folder “docs” was kept: the backup holds a link there, and a restore never deletes a folder to
    // put something else in its place.", naming the first and counting the rest. `folders` is not empty.
    static QString told(const QList<KeptFolder>& folders, Tense tense);

    bool operator==(const KeptFolder&) const = default;
};

} // namespace mv

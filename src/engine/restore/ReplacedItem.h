#pragma once

#include "engine/place/StandingItem.h"

#include <QString>

#include <optional>

namespace mv {

// One file at a restore's target that the restore would write over, with what the backup holds in its place:
// a person asked to replace a file of hers must see when it would become a link, or something of another
// user's.
struct ReplacedItem {
    QString name; // as rsync names it, relative to the folder the item is restored into
    StandingItem::Kind kind = StandingItem::Kind::file; // what the backup holds there
    QString linkTarget; // where a link points, as the link says; empty for anything else
    std::optional<QString> owner; // the user the backup's item belongs to, when not this user

    // A plain file of this user's at `name`: all that is said of a name the backup no longer holds.
    static ReplacedItem file(const QString& name)
    {
        return { name, StandingItem::Kind::file, {}, std::nullopt };
    }

    // What the backup holds at `name`, a path inside `top`, looked at without following any link on the
    // way or at the end; none when nothing is there any more. Blocks on the backup: worker threads only.
    static std::optional<ReplacedItem> inBackup(const QString& top, const QString& name);

    bool operator==(const ReplacedItem&) const = default;
};

} // namespace mv

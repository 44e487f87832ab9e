#include "engine/restore/ReplacedItem.h"

namespace mv {

std::optional<ReplacedItem> ReplacedItem::inBackup(const QString& top, const QString& name)
{
    // rsync names a folder with a slash at its end. One walk down from the folder restored from: a link
    // planted on the way is never passed through.
    const std::optional<StandingItem> standing = StandingItem::at(top, name);
    if (!standing)
        return std::nullopt;
    return ReplacedItem { name, standing->kind, standing->linkTarget,
        standing->ownedByThisUser ? std::nullopt : std::optional(standing->owner) };
}

} // namespace mv

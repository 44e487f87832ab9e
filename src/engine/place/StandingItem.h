#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace mv {

// What stands at a path in a destination, looked at without following a link on the way or at the end: its
// kind, whose it is, and whether its folder lets this user remove it. Blocks on the folder: worker threads
// only.
struct StandingItem {
    enum class Kind { folder, file, link, other };

    Kind kind = Kind::other;
    QString owner; // the user's name
    bool ownedByThisUser = false;
    QString linkTarget; // a link's, as it reads; empty for anything else
    QString folderOwner; // that of the folder holding it
    // The folder has the sticky bit, and neither the item nor the folder is this user's: only the item's
    // owner, the folder's owner or an administrator may remove it.
    bool keptForItsOwner = false;

    // The kind of an item whose mode (st_mode) is `mode`.
    static Kind kindOf(mode_t mode);
    // What the link `name` in the folder open at `folder` says, read without following it; empty when it
    // cannot be read.
    static QString linkTargetAt(int folder, const QByteArray& name);
    // What stands at `relative` (a path inside `top`), none when nothing does or it cannot be seen.
    static std::optional<StandingItem> at(const QString& top, const QString& relative);

    bool operator==(const StandingItem&) const = default;
};

} // namespace mv

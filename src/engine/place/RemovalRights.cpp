/*
 * Names an entry's owner and its folder's owner from the user database, and decides by the
 * sticky-bit rule whether the effective user may remove the entry; refusal turns those names into
 * a sentence.
 */
#include "engine/place/RemovalRights.h"

#include <pwd.h>
#include <unistd.h>

namespace mv::RemovalRights {

QString userName(uid_t user)
{
    // Asked on workers, several at once: the reentrant form.
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    // A user with no entry, or a record too long for the buffer, gets the number instead.
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("the user %1").arg(user);
}

ItemOwners of(const struct stat& entry, const struct stat& folder)
{
    const uid_t self = ::geteuid();
    // Example: a folder with mode 01777 owned by root, an entry owned by uid 501, and effective
    // uid 502 give false, since the folder is sticky and 502 is neither root nor either owner.
    const bool mayRemove
        = (folder.st_mode & S_ISVTX) == 0 || self == 0 || entry.st_uid == self || folder.st_uid == self;
    return { userName(entry.st_uid), userName(folder.st_uid), mayRemove };
}

QString refusal(const ItemOwners& owners)
{
    return QStringLiteral(" You cannot remove it: it belongs to %1, and in this folder only a file's owner, "
                          "the folder's owner (%2) or an administrator may.")
        .arg(owners.file, owners.folder);
}

} // namespace mv::RemovalRights

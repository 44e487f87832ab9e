#include "engine/place/FolderSharing.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace mv::FolderSharing {

namespace {

// Whether the group `group` holds this user alone: it is the user's own primary group and names no other
// member. Any other group may hold others, through their primary group if not by name.
bool looksUpThisUserAlone(gid_t group)
{
    std::vector<char> buffer(16384);
    passwd user {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &found) != 0 || !found
        || user.pw_gid != group)
        return false;
    std::vector<char> groupBuffer(65536);
    struct group entry { };
    struct group* named = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &named) != 0 || !named)
        return false;
    for (char** member = named->gr_mem; *member; ++member) {
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    }
    return true;
}

// The same, remembered a moment for the group asked last on this thread: a walk down a tree asks of one group
// at each of its entries, and each answer reads the user and group databases. A group whose members change
// is read again within seconds.
bool holdsThisUserAlone(gid_t group)
{
    struct Answer {
        gid_t group;
        bool alone;
        std::chrono::steady_clock::time_point at;
    };
    thread_local std::optional<Answer> last;
    const auto now = std::chrono::steady_clock::now();
    if (!last || last->group != group || now - last->at > std::chrono::seconds(2))
        last = Answer { group, looksUpThisUserAlone(group), now };
    return last->alone;
}

} // namespace

bool othersMayWrite(const struct stat& folder)
{
    if (folder.st_mode & S_IWOTH)
        return true;
    return (folder.st_mode & S_IWGRP) && !holdsThisUserAlone(folder.st_gid);
}

bool entriesMayLetOthersWrite(const struct stat& folder)
{
    return othersMayWrite(folder) || ((folder.st_mode & S_ISGID) && !holdsThisUserAlone(folder.st_gid));
}

bool othersMayRename(const struct stat& folder, bool keepsOwners)
{
    const bool anotherOwns = keepsOwners && folder.st_uid != ::geteuid() && folder.st_uid != 0;
    return anotherOwns || (othersMayWrite(folder) && !(folder.st_mode & S_ISVTX));
}

} // namespace mv::FolderSharing

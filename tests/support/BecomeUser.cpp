/*
 * Drops root for a user looked up in the password database: supplementary groups, then group ids,
 * then user ids, since initgroups and setresgid need the root that setresuid takes away; it then
 * checks root cannot come back and sets the environment and working folder.
 */
#include "BecomeUser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace mv::test {

namespace {

// Prints the errno message after `what` and yields false, so each failing step returns in one
// line.
bool fail(const char* what)
{
    std::perror(what);
    return false;
}

} // namespace

bool becomeUser(const char* user)
{
    const passwd* entry = ::getpwnam(user);
    if (entry == nullptr) {
        std::fprintf(stderr, "no such user: %s\n", user);
        return false;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    // Name and home are copied out at once, because getpwnam's entry may be overwritten by later
    // lookups such as the one initgroups makes.
    const std::string name = entry->pw_name;
    const std::string home = entry->pw_dir;
    if (::initgroups(name.c_str(), gid) != 0 || ::setresgid(gid, gid, gid) != 0
        || ::setresuid(uid, uid, uid) != 0)
        return fail("cannot become the user");
    // Succeeding here would mean a real or saved id of root survived the switch.
    if (::setuid(0) == 0) {
        std::fputs("still root after becoming the user\n", stderr);
        return false;
    }
    // A changed user makes the process undumpable, which would hide a crash's core and /proc entries.
    ::prctl(PR_SET_DUMPABLE, 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    if (::chdir("/") != 0)
        return fail("cannot enter /");
    return true;
}

} // namespace mv::test

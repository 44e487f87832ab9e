#include "OrdinaryUser.h"

#include "PrivilegedHelper.h"
#include "TestUsers.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::test {

namespace {

bool fail(const char* what)
{
    std::perror(what);
    return false;
}

// Becomes `user` for good, with that user's groups and none of root's.
bool becomeUser(const char* user)
{
    const passwd* entry = ::getpwnam(user);
    if (entry == nullptr)
        return fail("no such test user");
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    const std::string name = entry->pw_name;
    const std::string home = entry->pw_dir;
    if (::initgroups(name.c_str(), gid) != 0 || ::setresgid(gid, gid, gid) != 0
        || ::setresuid(uid, uid, uid) != 0)
        return fail("cannot drop to the test user");
    if (::setuid(0) == 0) {
        std::fputs("still root after dropping to the test user\n", stderr);
        return false;
    }
    // A changed user makes the process undumpable, which would hide a crash's core and /proc entries.
    ::prctl(PR_SET_DUMPABLE, 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    return true;
}

// The runner's folders (runtime, data, the session bus and keyring) are root's: the user gets its own, in a
// scratch folder that is also the working folder (the build tree may be out of its reach). It is made in
// TMPDIR when the user may write there, else in /tmp.
bool useOwnFolders(std::string& scratch)
{
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || ::access(temporary, W_OK | X_OK) != 0) {
        temporary = "/tmp";
        ::unsetenv("TMPDIR");
    }
    std::string folder = std::string(temporary) + "/marrowvale-ordinary-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return fail("cannot make the test user's scratch folder");
    scratch = folder;
    for (const char* variable : { "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        const std::string path = scratch + '/' + variable;
        if (::mkdir(path.c_str(), 0700) != 0)
            return fail("cannot make the test user's folders");
        ::setenv(variable, path.c_str(), 1);
    }
    for (const char* variable : { "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK" })
        ::unsetenv(variable);
    if (::chdir(scratch.c_str()) != 0)
        return fail("cannot enter the test user's scratch folder");
    return true;
}

} // namespace

int runAsOrdinaryUser(int argc, char** argv, const std::function<int(int, char**)>& test, const char* user)
{
    std::string scratch;
    if (::geteuid() == 0
        && (!TestUsers::ensure() || !PrivilegedHelper::fork() || !becomeUser(user)
            || !useOwnFolders(scratch)))
        return EXIT_FAILURE;
    const int result = test(argc, argv);
    PrivilegedHelper::finish();
    if (!scratch.empty())
        QDir(QString::fromStdString(scratch)).removeRecursively();
    return result;
}

} // namespace mv::test

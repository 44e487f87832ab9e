#include "OrdinaryUser.h"

#include "BecomeUser.h"
#include "PrivilegedHelper.h"
#include "TestUsers.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::test {

namespace {

bool fail(const char* what)
{
    std::perror(what);
    return false;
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

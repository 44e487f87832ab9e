#include "TestUsers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test::TestUsers {

namespace {

// Runs a tool of the shadow suite and waits for it; its own words go to stderr.
bool runTool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool isMember(const char* user, const char* group)
{
    const struct group* entry = ::getgrnam(group);
    if (entry == nullptr)
        return false;
    for (char** member = entry->gr_mem; *member != nullptr; ++member) {
        if (std::strcmp(*member, user) == 0)
            return true;
    }
    return false;
}

// A user of its own group and of the shared one, with a home and no password (never locked: sshd refuses
// a locked account's key).
bool ensureUser(const char* user)
{
    if (::getpwnam(user) == nullptr) {
        // A group of the user's name, left by an earlier attempt, is taken as its own.
        const std::string ownGroup
            = ::getgrnam(user) != nullptr ? std::string("--gid=") + user : std::string("--user-group");
        runTool({ "useradd", "--create-home", ownGroup, "--shell", "/bin/bash", "--password", "*", "--groups",
            sharedGroup, user });
    } else if (!isMember(user, sharedGroup))
        runTool({ "usermod", "--append", "--groups", sharedGroup, user });
    // Another test process may have made it meanwhile: what counts is that it is there now.
    const passwd* entry = ::getpwnam(user);
    if (entry == nullptr || !isMember(user, sharedGroup) || ::access(entry->pw_dir, F_OK) != 0) {
        std::fprintf(stderr, "cannot make the test user %s (in %s, with a home folder)\n", user, sharedGroup);
        return false;
    }
    return true;
}

} // namespace

bool ensure()
{
    if (::getgrnam(sharedGroup) == nullptr)
        runTool({ "groupadd", sharedGroup });
    if (::getgrnam(sharedGroup) == nullptr) {
        std::fprintf(stderr, "cannot make the test group %s\n", sharedGroup);
        return false;
    }
    return ensureUser(testUser) && ensureUser(otherUser);
}

} // namespace mv::test::TestUsers

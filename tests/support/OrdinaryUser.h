#pragma once

#include "TestUsers.h"

#include <functional>

namespace mv::test {

// Runs `test` as an ordinary user, who meets what root never does: folders it may write in but does not own,
// files of other users it cannot read or remove. Started as root (as in CI) it makes the test users
// (TestUsers), keeps a privileged helper (PrivilegedHelper) and drops to marrowvale-test for good, with a
// home, runtime, data and configuration folders of its own, before `test` makes any thread or the
// application. Started as anyone else it runs `test` as itself, and what needs the helper skips. Call it
// first thing in main().
// `user` names the test user to drop to (TestUsers), for a second copy of the program that stands for another
// person.
int runAsOrdinaryUser(int argc, char** argv, const std::function<int(int, char**)>& test,
    const char* user = TestUsers::testUser);

} // namespace mv::test

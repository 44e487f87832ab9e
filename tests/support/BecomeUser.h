#pragma once

namespace mv::test {

// Becomes `user` for good, with that user's groups and none of root's, and that user's HOME, USER and
// LOGNAME; the working folder becomes `/`, which any user may enter. Root only, before any thread starts;
// false, with the reason on stderr, when it could not. What the process loaded before stays loaded: a
// program of the build tree, which that user may not reach (a home folder of mode 0700), starts as root
// and calls this first thing.
bool becomeUser(const char* user);

} // namespace mv::test

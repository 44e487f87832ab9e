#pragma once

#include <QString>

#include <optional>

namespace mv::test::LoginShellUser {

// A user of this computer whose login shell is `shell` (a path), as server accounts have tcsh or fish:
// "marrowvale-<the shell's name>", made where missing, in the test users' shared group (TestUsers), with a
// home folder holding an empty ~/.ssh. Root only; the user's name, or none (with the reason on stderr) when
// the shell is not installed or the user could not be made.
std::optional<QString> ensure(const QString& shell);

} // namespace mv::test::LoginShellUser

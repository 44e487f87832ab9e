#pragma once

#include <QString>

namespace mv::test {

// Gives `path` itself (a link, not its target) to another local user, "nobody": what a second person on
// the machine could have made. The tests run as root, so they can. False when it could not.
bool giveToOtherUser(const QString& path);

} // namespace mv::test

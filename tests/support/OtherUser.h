#pragma once

#include <QString>
#include <QTest>

#include <functional>
#include <optional>

#include <unistd.h>

namespace mv::test {

// Gives `path` itself (a link, not its target) to another local user, "nobody": what a second person on
// the machine could have made. The tests run as root, so they can. False when it could not.
bool giveToOtherUser(const QString& path);

// What `work` answers, run in a child process as that other user, "nobody", with nobody's group alone. None
// when it could not run so (not root).
std::optional<QString> asOtherUser(const std::function<QString()>& work);

} // namespace mv::test

// Gives `path` to another user, or skips the calling test where that needs the root it does not run as.
#define MV_GIVE_TO_OTHER_USER(path)                                                                          \
    do {                                                                                                     \
        if (::geteuid() != 0)                                                                                \
            QSKIP("giving a file to another user needs root");                                               \
        QVERIFY(mv::test::giveToOtherUser(path));                                                            \
    } while (false)

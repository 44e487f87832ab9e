#include "OtherUser.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace mv::test {

bool giveToOtherUser(const QString& path)
{
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr
        && ::lchown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) == 0;
}

} // namespace mv::test

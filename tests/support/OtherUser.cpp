/*
 * Hands paths or work to the local user nobody. One function changes a path's owner, and the other
 * forks a child that drops to nobody's ids and sends back what work returns through a pipe.
 */
#include "OtherUser.h"

#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

bool giveToOtherUser(const QString& path)
{
    const passwd* entry = ::getpwnam("nobody");
    // lchown changes a link itself and leaves its target alone.
    return entry != nullptr
        && ::lchown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) == 0;
}

std::optional<QString> asOtherUser(const std::function<QString()>& work)
{
    const passwd* nobody = ::getpwnam("nobody");
    int ends[2] { -1, -1 };
    if (!nobody || ::pipe(ends) != 0)
        return std::nullopt;
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // The group must change before the user id does, because once the user id is no longer
        // root the group can no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(2);
        const QByteArray said = work().toUtf8();
        const bool written = ::write(ends[1], said.constData(), size_t(said.size())) == said.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(ends[1]);
    QByteArray said;
    char buffer[4096];
    // The loop ends when the child exits and its write end closes. This works only because the
    // parent closed its own copy of that end first.
    for (ssize_t length; (length = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, length);
    ::close(ends[0]);
    int status = 0;
    // Exit 2 (could not drop the ids) and exit 3 (short write) both give none.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(said);
}

} // namespace mv::test

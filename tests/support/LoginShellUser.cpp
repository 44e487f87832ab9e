#include "LoginShellUser.h"

#include "TestUsers.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::test::LoginShellUser {

std::optional<QString> ensure(const QString& shell)
{
    if (!QFileInfo(shell).isExecutable() || !TestUsers::ensure())
        return std::nullopt;
    const QString user = QStringLiteral("marrowvale-") + QFileInfo(shell).fileName();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    if (::getpwnam(QFile::encodeName(user).constData()) == nullptr) {
        // No password, never a locked one: sshd refuses a locked account's key.
        tool.start(QStringLiteral("useradd"),
            { QStringLiteral("--create-home"), QStringLiteral("--user-group"), QStringLiteral("--shell"),
                shell, QStringLiteral("--password"), QStringLiteral("*"), QStringLiteral("--groups"),
                QLatin1String(TestUsers::sharedGroup), user });
        tool.waitForFinished(30000);
    }
    // Another test process may have made it meanwhile: what counts is that it is there now, with the shell.
    const passwd* entry = ::getpwnam(QFile::encodeName(user).constData());
    if (entry == nullptr || QFile::decodeName(entry->pw_shell) != shell
        || !QFileInfo(QFile::decodeName(entry->pw_dir)).isDir()) {
        qWarning("cannot make the user %s with the login shell %s", qPrintable(user), qPrintable(shell));
        return std::nullopt;
    }
    // Its ~/.ssh is there from the start: a dropbear of another test process writes the user's keys there at
    // any moment, and a test that watches the home folder would otherwise see it appear.
    const QByteArray keys = QByteArray(entry->pw_dir) + "/.ssh";
    if ((::mkdir(keys.constData(), 0700) != 0 && errno != EEXIST)
        || ::chown(keys.constData(), entry->pw_uid, entry->pw_gid) != 0) {
        qWarning("cannot make %s: %s", keys.constData(), std::strerror(errno));
        return std::nullopt;
    }
    return user;
}

} // namespace mv::test::LoginShellUser

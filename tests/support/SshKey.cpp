#include "SshKey.h"

#include <QProcess>

namespace mv::test {

QString makeSshKey(const QString& path, const QString& passphrase)
{
    // One round of the passphrase's key derivation instead of 16: ssh pays them again at every load of a
    // protected key, and the tests need the passphrase to be asked for, not to be hard to guess.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/ssh-keygen"),
        { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-a"),
            QStringLiteral("1"), QStringLiteral("-N"), passphrase, QStringLiteral("-C"),
            QStringLiteral("marrowvale-test"), QStringLiteral("-f"), path });
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        qFatal("ssh-keygen failed: %s", process.readAll().constData());
    return path;
}

} // namespace mv::test

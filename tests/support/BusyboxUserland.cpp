/*
 * Opens a temporary folder to every user for reading and entering, then has busybox fill it with
 * symlinks to its applets, ending the test process if either step fails.
 */
#include "BusyboxUserland.h"

#include <QFile>
#include <QProcess>

namespace mv::test {

BusyboxUserland::BusyboxUserland()
{
    if (!QFile::setPermissions(m_dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther))
        qFatal("cannot open the busybox folder to every user");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral("busybox"), { QStringLiteral("--install"), QStringLiteral("-s"), m_dir.path() });
    // A 30 s timeout, a nonzero exit or a missing `ls` link all count as failure; merged channels
    // put busybox's whole output into the message.
    if (!install.waitForFinished(30000) || install.exitCode() != 0
        || !QFile::exists(m_dir.filePath(QStringLiteral("ls"))))
        qFatal("busybox --install failed: %s", install.readAll().constData());
}

} // namespace mv::test

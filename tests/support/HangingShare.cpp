/*
 * Starts and stops the test's FUSE server for a hanging share and steers it only through files:
 * the gate path handed to the server, with ".after" and ".asked" beside it. hang() and hangAfter()
 * create the gate or trigger, answer() removes them, wasAsked() looks for ".asked".
 */
#include "support/HangingShare.h"

#include "support/IntegrationTimeout.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/mount.h>

namespace mv::test {

namespace {

// Reads this process's own mount table, so it sees the mounts of the test's mount namespace.
bool isFuseMountAt(const QString& mountPoint)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // Fields: id, parent, device, root, mount point, options, then " - " and the type.
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 4 is the mount point; " - fuse" matches the type "fuse" and any "fuse.<subtype>".
        if (fields.size() > 4 && fields.at(4) == QFile::encodeName(mountPoint) && line.contains(" - fuse"))
            return true;
    }
    return false;
}

} // namespace

HangingShare::HangingShare(const QString& root, const QString& mountPoint)
    : m_mountPoint(mountPoint)
    , m_gate(root + QStringLiteral(".hanging"))
{
    // fusepy is the system's own module: the Python on the path may be another.
    m_server.process.start(QStringLiteral("/usr/bin/python3"),
        { qEnvironmentVariable("MV_SOURCE_DIR") + QStringLiteral("/tests/hanging_share/hanging_share.py"),
            root, mountPoint, m_gate });
    // qWaitFor also ends when the server exits, so the mount is checked once more: a server that
    // died early leaves m_mounted false.
    m_mounted = m_server.process.waitForStarted()
        && QTest::qWaitFor(
            [this] {
                return isFuseMountAt(m_mountPoint) || m_server.process.state() == QProcess::NotRunning;
            },
            int(integrationTimeout.count()))
        && isFuseMountAt(m_mountPoint);
    if (!m_mounted)
        qWarning("the hanging share could not be mounted: %s",
            m_server.process.readAllStandardError().constData());
}

HangingShare::~HangingShare()
{
    // Lets calls still waiting on the share go on before the lazy detach.
    answer();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

void HangingShare::hang()
{
    // Cleared so that wasAsked() tells only of calls since this hang.
    QFile::remove(m_gate + QStringLiteral(".asked"));
    QFile gate(m_gate);
    if (!gate.open(QIODevice::WriteOnly))
        qFatal("cannot make the hanging share's gate %s", qPrintable(m_gate));
}

void HangingShare::hangAfter(const QString& call, const QString& name)
{
    QFile::remove(m_gate + QStringLiteral(".asked"));
    QFile after(m_gate + QStringLiteral(".after"));
    // The trigger is the call and name joined by one space, e.g. "rename report".
    const QByteArray wanted = QFile::encodeName(call + u' ' + name);
    if (!after.open(QIODevice::WriteOnly) || after.write(wanted) != wanted.size())
        qFatal("cannot write the hanging share's trigger %s", qPrintable(after.fileName()));
}

void HangingShare::answer()
{
    QFile::remove(m_gate + QStringLiteral(".after"));
    QFile::remove(m_gate);
}

bool HangingShare::wasAsked() const
{
    return QFileInfo::exists(m_gate + QStringLiteral(".asked"));
}

} // namespace mv::test

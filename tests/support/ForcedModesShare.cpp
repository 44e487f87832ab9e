/*
 * Mounts a folder through bindfs, run in the foreground as a child process, so that the mount
 * shows forced modes and, when asked, mapped owners. Both constructors go through start, which
 * sets a skip reason instead when root, /dev/fuse or bindfs is missing. isMounted checks the mount
 * point's filesystem type, and the destructor unmounts it and ends the child.
 */
#include "ForcedModesShare.h"

#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>
#include <unistd.h>

namespace mv::test {

namespace {

constexpr char bindfs[] = "/usr/bin/bindfs";
constexpr long fuseMagic = 0x65735546;

} // namespace

ForcedModesShare::ForcedModesShare(const QString& folder, const QString& mountPoint, uint uid, uint gid)
    : m_mountPoint(mountPoint)
{
    // Maps this process's effective uid and gid to the given ones, so files the test writes appear
    // owned by `uid` and `gid`.
    start(folder,
        { QStringLiteral("--map=%1/%2:@%3/@%4").arg(::geteuid()).arg(uid).arg(::getegid()).arg(gid) });
}

ForcedModesShare::ForcedModesShare(const QString& folder, const QString& mountPoint)
    : m_mountPoint(mountPoint)
{
    start(folder, {});
}

void ForcedModesShare::start(const QString& folder, const QStringList& owners)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
        m_skipReason = QStringLiteral("a FUSE share needs root and /dev/fuse");
    else if (!QFileInfo::exists(QLatin1String(bindfs)))
        m_skipReason = QStringLiteral("a share whose mount decides its modes needs bindfs");
    if (!m_skipReason.isEmpty())
        return;
    m_bindfs.setProgram(QLatin1String(bindfs));
    // -f keeps bindfs in the foreground, so the QProcess is the mount's driver; with
    // --chmod-ignore, a chmod changes nothing that is shown.
    m_bindfs.setArguments(QStringList { QStringLiteral("-f") } + owners
        + QStringList {
            QStringLiteral("--perms=0777"), QStringLiteral("--chmod-ignore"), folder, m_mountPoint });
    m_bindfs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bindfs.start();
    if (!m_bindfs.waitForStarted())
        m_skipReason = QStringLiteral("bindfs could not start");
}

ForcedModesShare::~ForcedModesShare()
{
    // Nothing was started, or bindfs has already ended, so there is no mount to undo.
    if (m_bindfs.state() == QProcess::NotRunning)
        return;
    // Unmounting ends the foreground bindfs; it is killed only if it is still running after ten
    // seconds.
    QProcess::execute(QStringLiteral("fusermount3"), { QStringLiteral("-u"), m_mountPoint });
    if (!m_bindfs.waitForFinished(10000))
        m_bindfs.kill();
    m_bindfs.waitForFinished();
}

bool ForcedModesShare::isMounted() const
{
    struct statfs status { };
    // Before bindfs finishes mounting, statfs reports the plain folder underneath, whose type
    // differs, so this stays false until the mount appears.
    return ::statfs(QFile::encodeName(m_mountPoint).constData(), &status) == 0 && status.f_type == fuseMagic;
}

} // namespace mv::test

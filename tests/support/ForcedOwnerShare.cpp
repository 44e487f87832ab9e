/*
 * Mounts a folder through sshfs in passive mode, with the local SFTP server program as its other
 * end, so that every file shows the given owner. A shell child creates a fifo in a private
 * temporary folder and pipes the server's output into sshfs's input, and sshfs's output into the
 * fifo the server reads. Missing root, /dev/fuse or either program sets a skip reason instead. The
 * destructor unmounts the share and waits for the shell to end.
 */
#include "ForcedOwnerShare.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace mv::test {

namespace {

constexpr char sftpServer[] = "/usr/lib/openssh/sftp-server";
constexpr char sshfs[] = "/usr/bin/sshfs";
constexpr long fuseMagic = 0x65735546;

} // namespace

ForcedOwnerShare::ForcedOwnerShare(const QString& folder, const QString& mountPoint, uint uid, uint gid)
    : m_mountPoint(mountPoint)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
        m_skipReason = QStringLiteral("a FUSE share needs root and /dev/fuse");
    else if (!QFileInfo::exists(QLatin1String(sshfs)) || !QFileInfo::exists(QLatin1String(sftpServer)))
        m_skipReason = QStringLiteral("a share through sshfs needs sshfs and openssh-sftp-server");
    if (!m_skipReason.isEmpty())
        return;
    // sshfs speaks SFTP on its standard input and output (passive); the server answers through a pipe.
    const QString pipe = m_dir.filePath(QStringLiteral("answers"));
    m_sshfs.setProgram(QStringLiteral("/bin/sh"));
    // The paths are passed as the positional arguments $1 to $3 rather than spliced into the
    // script, so spaces or quotes in them need no escaping; "sh" fills $0.
    m_sshfs.setArguments({ QStringLiteral("-c"),
        QStringLiteral("mkfifo \"$1\" && %1 < \"$1\" | exec %2 -f -o passive,allow_other,uid=%3,gid=%4 "
                       ":\"$2\" \"$3\" > \"$1\"")
            .arg(QLatin1String(sftpServer), QLatin1String(sshfs))
            .arg(uid)
            .arg(gid),
        QStringLiteral("sh"), pipe, folder, mountPoint });
    m_sshfs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sshfs.start();
    if (!m_sshfs.waitForStarted())
        m_skipReason = QStringLiteral("sshfs could not start");
}

ForcedOwnerShare::~ForcedOwnerShare()
{
    if (m_sshfs.state() == QProcess::NotRunning)
        return;
    QProcess::execute(QStringLiteral("fusermount3"), { QStringLiteral("-u"), m_mountPoint });
    // Unmounting ends sshfs and with it the shell; the shell is killed only if it is still running
    // after ten seconds.
    if (!m_sshfs.waitForFinished(10000))
        m_sshfs.kill();
    m_sshfs.waitForFinished();
}

bool ForcedOwnerShare::isMounted() const
{
    struct statfs status { };
    return ::statfs(QFile::encodeName(m_mountPoint).constData(), &status) == 0 && status.f_type == fuseMagic;
}

} // namespace mv::test

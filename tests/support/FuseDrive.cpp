#include "FuseDrive.h"

#include "IntegrationTimeout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::test {

namespace {

struct Tool {
    QString program;
    QString package;
};

// Where the administrative tools live on the distributions the tests run on, whatever PATH says.
QString findTool(const QString& program)
{
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(program,
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin") });
}

// Runs `program` to its end; empty when it succeeded, otherwise what went wrong in its own words.
QString run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(findTool(program), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 did not run: %2").arg(program, process.errorString());
    const QByteArray out = process.readAllStandardOutput();
    if (output != nullptr)
        *output = out;
    if (process.exitCode() == 0)
        return {};
    const QByteArray said = process.readAllStandardError().trimmed();
    return QStringLiteral("%1 failed (%2): %3")
        .arg(program)
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(said.isEmpty() ? out.trimmed() : said));
}

QList<Tool> toolsFor(FuseDrive::Format format)
{
    QList<Tool> tools { { QStringLiteral("losetup"), QStringLiteral("mount") } };
    if (format == FuseDrive::Format::ExFat)
        tools += { { QStringLiteral("mkfs.exfat"), QStringLiteral("exfatprogs") },
            { QStringLiteral("mount.exfat-fuse"), QStringLiteral("exfat-fuse") } };
    else
        tools += { { QStringLiteral("mkntfs"), QStringLiteral("ntfs-3g") },
            { QStringLiteral("ntfs-3g"), QStringLiteral("ntfs-3g") } };
    return tools;
}

QString missingPrerequisite(FuseDrive::Format format)
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting a FUSE drive needs root");
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("mounting a FUSE drive needs /dev/fuse");
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
        return QStringLiteral("mounting a drive image needs loop devices (/dev/loop-control)");
    for (const Tool& tool : toolsFor(format)) {
        if (findTool(tool.program).isEmpty())
            return QStringLiteral("%1 is not installed (package %2)").arg(tool.program, tool.package);
    }
    return {};
}

} // namespace

FuseDrive::FuseDrive(Format format, const QString& mountPoint, qint64 size)
    : m_mountPoint(mountPoint)
    , m_format(format)
{
    m_skipReason = missingPrerequisite(format);
    if (m_skipReason.isEmpty())
        m_skipReason = mount(format, size);
    m_mounted = m_skipReason.isEmpty();
}

FuseDrive::~FuseDrive()
{
    if (!m_mounted)
        return;
    // Unmounting a FUSE block mount waits for the driver to write everything out; a process that still has
    // a file open there must not keep the mount alive after the test.
    const QByteArray target = QFile::encodeName(m_mountPoint);
    if (::umount2(target.constData(), 0) != 0)
        ::umount2(target.constData(), MNT_DETACH);
}

QString FuseDrive::name(Format format)
{
    return format == Format::ExFat ? QStringLiteral("exFAT") : QStringLiteral("NTFS");
}

QString FuseDrive::mount(Format format, qint64 size)
{
    if (!m_imageDir.isValid())
        return QStringLiteral("cannot create a folder for the drive image: %1").arg(m_imageDir.errorString());
    const QString image = m_imageDir.filePath(QStringLiteral("drive.img"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return QStringLiteral("cannot create the drive image %1: %2").arg(image, file.errorString());
    file.close();

    const QString formatted = format == Format::ExFat
        ? run(QStringLiteral("mkfs.exfat"), { image })
        : run(QStringLiteral("mkntfs"),
            { QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-Q"), image });
    if (!formatted.isEmpty())
        return formatted;
    return attach();
}

QString FuseDrive::attach()
{
    const QString image = m_imageDir.filePath(QStringLiteral("drive.img"));
    // A desktop mounts the drive's block device; run as root, exfat-fuse accepts nothing else.
    QByteArray device;
    const QString attached = run(
        QStringLiteral("losetup"), { QStringLiteral("--find"), QStringLiteral("--show"), image }, &device);
    if (!attached.isEmpty())
        return attached;
    const QString loop = QString::fromLocal8Bit(device.trimmed());

    const QString mounted = m_format == Format::ExFat
        ? run(QStringLiteral("mount.exfat-fuse"),
            { QStringLiteral("-o"), QStringLiteral("uid=0,gid=0,umask=0022"), loop, m_mountPoint })
        : run(QStringLiteral("ntfs-3g"),
            { QStringLiteral("-o"), QStringLiteral("uid=0,gid=0,umask=0022,windows_names"), loop,
                m_mountPoint });
    // Detached now, the loop device goes away by itself when the driver closes it at unmount, or when a
    // crashed test's driver ends.
    run(QStringLiteral("losetup"), { QStringLiteral("--detach"), loop });
    return mounted;
}

QString FuseDrive::pullOut()
{
    const QString program
        = m_format == Format::ExFat ? QStringLiteral("mount.exfat-fuse") : QStringLiteral("ntfs-3g");
    const QByteArray mountPoint = QFile::encodeName(m_mountPoint);
    // The driver runs on by itself once mounted: it is the one of its name whose arguments name the mount
    // point.
    pid_t driver = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (QFileInfo(QFile::decodeName(arguments.value(0))).fileName() == program
            && arguments.contains(mountPoint))
            driver = pid_t(entry.toInt());
    }
    if (driver <= 0)
        return QStringLiteral("no %1 serves %2").arg(program, m_mountPoint);
    if (::kill(driver, SIGKILL) != 0)
        return QStringLiteral("%1 could not be killed: %2")
            .arg(program, QString::fromLocal8Bit(::strerror(errno)));
    // The kernel ends the mount's connection once the driver's descriptor is closed.
    QDeadlineTimer deadline(integrationTimeout);
    struct stat status { };
    while (::stat(mountPoint.constData(), &status) == 0 || errno != ENOTCONN) {
        if (deadline.hasExpired())
            return QStringLiteral("%1 still answers after its driver was killed").arg(m_mountPoint);
        QThread::msleep(5);
    }
    return {};
}

QString FuseDrive::plugBack()
{
    ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    const QString attached = attach();
    m_mounted = attached.isEmpty();
    return attached;
}

} // namespace mv::test

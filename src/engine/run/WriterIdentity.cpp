#include "engine/run/WriterIdentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

QByteArray firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

// The machine's id stays when the computer is renamed; it is digested with the program's own words, as
// systemd asks of anything that shows it, so that a folder on a share never tells it. A system without one
// falls back to its host name.
QString computerID(const QString& hostName)
{
    QByteArray machine = firstLine(QStringLiteral("/etc/machine-id"));
    if (machine.isEmpty())
        machine = firstLine(QStringLiteral("/var/lib/dbus/machine-id"));
    if (machine.isEmpty())
        machine = "host:" + hostName.toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash("Marrowvale computer\n" + machine, QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

QString userName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::getuid());
}

// The namespace's number; none when the system does not show it.
QString pidNamespace()
{
    struct stat status { };
    if (::stat("/proc/self/ns/pid", &status) != 0)
        return {};
    return QString::number(status.st_ino);
}

WriterIdentity read()
{
    WriterIdentity identity;
    identity.computerName = QSysInfo::machineHostName();
    identity.computerID = computerID(identity.computerName);
    identity.user = userName();
    identity.instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    identity.processID = QCoreApplication::applicationPid();
    identity.bootID = QString::fromLatin1(firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id")));
    identity.pidNamespace = pidNamespace();
    return identity;
}

bool processRuns(qint64 pid)
{
    // Another user's process answers "not permitted", which still means it runs.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

bool WriterIdentity::hasEnded(const WriterIdentity& reader) const
{
    if (computerID.isEmpty() || computerID != reader.computerID || bootID.isEmpty()
        || reader.bootID.isEmpty())
        return false;
    if (bootID != reader.bootID)
        return true;
    return !pidNamespace.isEmpty() && pidNamespace == reader.pidNamespace && !processRuns(processID);
}

std::optional<QList<qint64>> WriterIdentity::runningWriters(qsizetype limit)
{
    const QByteArray name = firstLine(QStringLiteral("/proc/self/comm"));
    if (name.isEmpty())
        return std::nullopt;
    QList<qint64> running;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const qint64 process = entry.toLongLong(&isProcess);
        if (!isProcess || firstLine(QStringLiteral("/proc/%1/comm").arg(entry)) != name)
            continue;
        if (running.size() == limit)
            return std::nullopt;
        running << process;
    }
    return running;
}

const WriterIdentity& WriterIdentity::thisProcess()
{
    static const WriterIdentity identity = read();
    return identity;
}

} // namespace mv

#include "ManyProcesses.h"

#include "IntegrationTimeout.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace mv::test {

namespace {

QByteArray ownName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readLine().trimmed() : QByteArray();
}

} // namespace

ManyProcesses::ManyProcesses(int others, int copies)
{
    // The kernel names a process after the file it was started from: a link named as this process is, to
    // sleep, starts sleeps that carry this process's name.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString named = m_dir.filePath(QString::fromLocal8Bit(ownName()));
    if (sleep.isEmpty() || !QFile::link(sleep, named))
        qFatal("cannot make a sleep named as this process");
    // Each is started in the background and its id printed; the starter then waits, ending none of them.
    m_starter.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("i=0; while [ $i -lt \"$1\" ]; do \"$3\" infinity & echo $!; i=$((i + 1)); done; "
                           "i=0; while [ $i -lt \"$2\" ]; do \"$4\" infinity & echo $!; i=$((i + 1)); done; "
                           "exec sleep infinity"),
            QStringLiteral("sh"), QString::number(others), QString::number(copies), sleep, named });
    const QDeadlineTimer deadline(integrationTimeout);
    QByteArray output;
    while (m_ids.size() < others + copies && !deadline.hasExpired()) {
        m_starter.waitForReadyRead(1000);
        output += m_starter.readAllStandardOutput();
        while (output.contains('\n')) {
            const qsizetype end = output.indexOf('\n');
            m_ids << output.left(end).toLongLong();
            output.remove(0, end + 1);
        }
    }
    if (m_ids.size() < others + copies)
        qFatal("only %lld of %d processes started", qlonglong(m_ids.size()), others + copies);
}

ManyProcesses::~ManyProcesses()
{
    for (const qint64 id : std::as_const(m_ids))
        ::kill(pid_t(id), SIGTERM);
    m_starter.kill();
    m_starter.waitForFinished(5000);
}

} // namespace mv::test

/*
 * Stops with SIGSTOP each process whose first command-line word ends in rsync and which has
 * `source` plus a trailing slash as one whole argument, keeping only the ids the signal reached so
 * wake() can send each SIGCONT.
 */
#include "Asleep.h"

#include <QDir>
#include <QFile>

#include <signal.h>

namespace mv::test {

Asleep::Asleep(const QString& source)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const pid_t pid = pid_t(entry.toInt(&isProcess));
        QFile command(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        // Non-numeric /proc entries, and processes gone before their cmdline opens, are passed
        // over.
        if (!isProcess || !command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = command.readAll().split('\0');
        if (!words.isEmpty() && words.first().endsWith("rsync")
            && words.contains(QFile::encodeName(source + u'/')) && ::kill(pid, SIGSTOP) == 0)
            m_stopped << pid;
    }
}

void Asleep::wake()
{
    for (const pid_t pid : std::as_const(m_stopped))
        ::kill(pid, SIGCONT);
    // Emptied so the destructor's wake after an explicit one signals nothing a second time.
    m_stopped.clear();
}

} // namespace mv::test

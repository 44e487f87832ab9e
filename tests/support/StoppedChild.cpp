/*
 * Finds a stopped child by scanning /proc: each numeric entry's stat file is read, the fields
 * after the last ')' are split, and the first pid whose state is T and whose parent pid is this
 * process's is answered; 0 when there is none.
 */
#include "StoppedChild.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>

namespace mv::test {

qint64 stoppedChild()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        // "pid (name) state ppid …": the name may hold spaces and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "T" && fields[1] == self)
            return pid;
    }
    return 0;
}

} // namespace mv::test

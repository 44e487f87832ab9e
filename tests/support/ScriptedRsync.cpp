/*
 * Writes a bash script named rsync into a scratch folder, then passes each run on to
 * /usr/bin/rsync. Before passing a run on, the script counts runs per folder, records its pid and
 * sources that folder's behaviour file. The test and the script talk only through files here:
 * setBehaviour() writes <folder>.sh, release() makes <folder>.go, and attempts(), pid() and
 * hasReached() read what runs left behind.
 */
#include "ScriptedRsync.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace mv::test {

namespace {

// %1 becomes the control folder and %2 the test's pid. A folder named like YYYY-MM-DD_HHMM is
// counted under its parent's name. Because the script ends with exec, the pid it records is that
// of the real rsync.
const char script[] = R"script(#!/bin/bash
control='%1'
test=%2
if [ "$1" = "--version" ]; then
    echo "rsync  version 3.5.0  protocol version 32"
    exit 0
fi
case " $* " in *" --dry-run "*) exec /usr/bin/rsync "$@" ;; esac
# Behaviours poll and wait often: nap, read and the expansions below are bash's own, so neither a wait nor
# the bookkeeping starts a process. A read from a FIFO that nobody writes times out as a sleep would.
exec 8<>"$control/nap"
nap() { read -r -t "$1" -u 8 || :; }
target="${@: -1}"
# The target "." is the folder rsync was started in: a new snapshot, handed over as the folder checked.
if [ "$target" = . ]; then target=$PWD; fi
path="${target%/}"
folder="${path##*/}"
if [[ $folder =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4,6}$ ]]; then path="${path%/*}"; folder="${path##*/}"; fi
n=0
if [ -f "$control/$folder.count" ]; then read -r n < "$control/$folder.count"; fi
n=$(( n + 1 ))
echo "$n" > "$control/$folder.count"
echo "$$" > "$control/$folder.pid"
if [ -f "$control/$folder.sh" ]; then . "$control/$folder.sh"; fi
exec /usr/bin/rsync "$@" 8<&-
)script";

} // namespace

ScriptedRsync::ScriptedRsync()
    : m_path(m_dir.filePath(QStringLiteral("rsync")))
{
    QFile out(m_path);
    if (out.open(QIODevice::WriteOnly))
        out.write(
            QString::fromLatin1(script).arg(m_dir.path()).arg(QCoreApplication::applicationPid()).toUtf8());
    out.close();
    // The script opens the nap FIFO read-write, so the open never blocks. With no writer, each
    // read waits out its time-out.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::mkfifo(QFile::encodeName(file(QStringLiteral("nap"))).constData(), 0600);
}

void ScriptedRsync::setBehaviour(const QString& folder, const QString& bash) const
{
    QFile out(file(folder + QStringLiteral(".sh")));
    if (out.open(QIODevice::WriteOnly))
        out.write(bash.toUtf8() + '\n');
}

// The returned line checks every 0.02 s for <folder>.go. kill -0 on the test's pid fails once the
// test is gone, and the run then exits with status 1.
QString ScriptedRsync::holdUntilReleased()
{
    // Also ends once the test that set it is gone (killed at its time-out, say), so no stand-in is left
    // waiting forever.
    return QStringLiteral(
        "while [ ! -f \"$control/$folder.go\" ]; do kill -0 $test 2>/dev/null || exit 1; nap 0.02; done");
}

void ScriptedRsync::release(const QString& folder) const
{
    QFile out(file(folder + QStringLiteral(".go")));
    // An empty file is enough, because the hold checks only that it exists.
    out.open(QIODevice::WriteOnly);
}

QString ScriptedRsync::markReached(const QString& name)
{
    return QStringLiteral("touch \"$control/$folder.%1\"").arg(name);
}

bool ScriptedRsync::hasReached(const QString& folder, const QString& name) const
{
    return QFileInfo::exists(file(folder + u'.' + name));
}

int ScriptedRsync::attempts(const QString& folder) const
{
    QFile in(file(folder + QStringLiteral(".count")));
    // This is 0 until the script has run for that folder.
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toInt() : 0;
}

qint64 ScriptedRsync::pid(const QString& folder) const
{
    QFile in(file(folder + QStringLiteral(".pid")));
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong() : 0;
}

QString ScriptedRsync::file(const QString& name) const
{
    return m_dir.filePath(name);
}

} // namespace mv::test

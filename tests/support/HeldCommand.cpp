#include "HeldCommand.h"

#include "ExecutableScript.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mv::test {

namespace {

// A word in single quotes, as the shell reads it.
QByteArray quoted(const QString& word)
{
    return '\'' + QFile::encodeName(word).replace("'", "'\\''") + '\'';
}

} // namespace

HeldCommand::HeldCommand(const QString& name, const QString& word, const QString& program)
{
    const QString real = program.isEmpty() ? QStandardPaths::findExecutable(name) : program;
    if (real.isEmpty())
        qFatal("no %s to stand in for", qPrintable(name));
    const QByteArray asked = quoted(m_dir.filePath("asked"));
    const QByteArray go = quoted(m_dir.filePath("go"));
    // A server's command may run as another user (DropbearServer's): it runs the stand-in and leaves its
    // mark.
    if (!QFile::setPermissions(m_dir.path(),
            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther))
        qFatal("cannot open the held command's folder");
    const QString path = executableScript(m_dir, name,
        "case \"$*\" in *" + quoted(word) + "*)\n  if [ ! -e " + asked + " ]; then\n    : > " + asked
            + "\n    while [ ! -e " + go + " ]; do sleep 0.05; done\n  fi ;;\nesac\nexec " + quoted(real)
            + " \"$@\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
}

bool HeldCommand::isHeld() const
{
    return QFileInfo::exists(m_dir.filePath("asked"));
}

void HeldCommand::release() const
{
    QFile(m_dir.filePath("go")).open(QIODevice::WriteOnly);
}

} // namespace mv::test

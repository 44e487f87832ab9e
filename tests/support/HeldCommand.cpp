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

HeldCommand::HeldCommand(const QString& name, const QString& word)
{
    const QString real = QStandardPaths::findExecutable(name);
    if (real.isEmpty())
        qFatal("no %s to stand in for", qPrintable(name));
    const QByteArray asked = quoted(m_dir.filePath("asked"));
    const QByteArray go = quoted(m_dir.filePath("go"));
    executableScript(m_dir, name,
        "case \"$*\" in *" + quoted(word) + "*)\n  if [ ! -e " + asked + " ]; then\n    : > " + asked
            + "\n    while [ ! -e " + go + " ]; do sleep 0.05; done\n  fi ;;\nesac\nexec " + quoted(real)
            + " \"$@\"\n");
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

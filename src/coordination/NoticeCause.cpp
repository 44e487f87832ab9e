#include "coordination/NoticeCause.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <utility>

namespace mv {

namespace {

// The system's and the tools' words for the usual causes, and the few words a notice says for them. The
// first match in this order wins: a lost connection is told before the "Broken pipe" that goes with it.
const QList<std::pair<QString, QString>>& knownCauses()
{
    static const QList<std::pair<QString, QString>> causes {
        { QStringLiteral("Permission denied"), QStringLiteral("Permission denied") },
        { QStringLiteral("Operation not permitted"), QStringLiteral("Permission denied") },
        { QStringLiteral("No space left"), QStringLiteral("The destination is full") },
        { QStringLiteral("ran out of space"), QStringLiteral("The destination is full") },
        { QStringLiteral("Disk quota exceeded"), QStringLiteral("The destination is full") },
        { QStringLiteral("Drive storage quota"), QStringLiteral("Google Drive is full") },
        { QStringLiteral("Read-only file system"), QStringLiteral("The destination is read only") },
        { QStringLiteral("Input/output error"), QStringLiteral("A disk could not be read or written") },
        { QStringLiteral("No such file or directory"), QStringLiteral("A file or folder is missing") },
        { QStringLiteral("Host key verification failed"), QStringLiteral("The server's key is not trusted") },
        { QStringLiteral("Could not resolve hostname"), QStringLiteral("The server's name is not known") },
        { QStringLiteral("Connection refused"), QStringLiteral("The server refused the connection") },
        { QStringLiteral("timed out"), QStringLiteral("The server did not answer") },
        { QStringLiteral("No route to host"), QStringLiteral("The server cannot be reached") },
        { QStringLiteral("connection unexpectedly closed"), QStringLiteral("The connection was lost") },
        { QStringLiteral("Broken pipe"), QStringLiteral("The connection was lost") },
        { QStringLiteral("connection to the server was lost"), QStringLiteral("The connection was lost") },
        { QStringLiteral("could not be transferred"), QStringLiteral("Some files could not be copied") },
        { QStringLiteral("were not transferred"), QStringLiteral("Some files could not be copied") },
    };
    return causes;
}

// A notice is read at a glance: longer causes end in an ellipsis.
constexpr qsizetype longestCause = 80;

// An absolute path, quoted or not, up to the next blank, quote or colon.
const QRegularExpression& pathPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("?(/[^\s":]+)"?)re"));
    return pattern;
}

// A sentence of the program's own: the first one, without its "(rsync code 23)" and full stop, each path
// shortened to its last name.
QString ownWords(const QString& message)
{
    QString text = message.section(u'\n', 0, 0).trimmed();
    if (const qsizetype end = text.indexOf(QStringLiteral(". ")); end > 0)
        text.truncate(end);
    static const QRegularExpression code(QStringLiteral(R"re(\s*\((rsync )?code \d+\)\.?$)re"));
    text.remove(code);
    if (text.endsWith(u'.'))
        text.chop(1);
    QString shortened;
    qsizetype from = 0;
    for (auto it = pathPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch path = it.next();
        const QString name = QFileInfo(QDir::cleanPath(path.captured(1))).fileName();
        shortened += text.mid(from, path.capturedStart() - from) + u'"' + name + u'"';
        from = path.capturedEnd();
    }
    shortened += text.mid(from);
    if (shortened.size() > longestCause)
        shortened = shortened.left(longestCause - 1).trimmed() + QChar(0x2026);
    return shortened.isEmpty() ? QStringLiteral("The cause is not known") : shortened;
}

} // namespace

QString noticeCause(const QString& message)
{
    for (const auto& [words, cause] : knownCauses()) {
        if (message.contains(words, Qt::CaseInsensitive))
            return cause;
    }
    return ownWords(message);
}

} // namespace mv

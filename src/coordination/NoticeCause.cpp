#include "coordination/NoticeCause.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace mv {

namespace {

// The few words a notice says for each kind.
QString causeWords(FailureCause cause)
{
    switch (cause) {
    case FailureCause::unknown:
        break;
    case FailureCause::permissionDenied:
        return QStringLiteral("Permission denied");
    case FailureCause::destinationFull:
        return QStringLiteral("The destination is full");
    case FailureCause::quotaExceeded:
        return QStringLiteral("Your quota at the destination is used up");
    case FailureCause::driveFull:
        return QStringLiteral("Google Drive is full");
    case FailureCause::readOnly:
        return QStringLiteral("The destination is read only");
    case FailureCause::diskError:
        return QStringLiteral("A disk could not be read or written");
    case FailureCause::missing:
        return QStringLiteral("A file or folder is missing");
    case FailureCause::untrustedHostKey:
        return QStringLiteral("The server's key is not trusted");
    case FailureCause::unknownHost:
        return QStringLiteral("The server's name is not known");
    case FailureCause::refused:
        return QStringLiteral("The server refused the connection");
    case FailureCause::noAnswer:
        return QStringLiteral("The server did not answer");
    case FailureCause::unreachable:
        return QStringLiteral("The server cannot be reached");
    case FailureCause::connectionLost:
        return QStringLiteral("The connection was lost");
    case FailureCause::itemsNotCopied:
        return QStringLiteral("Some files could not be copied");
    }
    return {};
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

QString noticeCause(FailureCause cause, const QString& message)
{
    const QString words = causeWords(cause);
    return words.isEmpty() ? ownWords(message) : words;
}

} // namespace mv

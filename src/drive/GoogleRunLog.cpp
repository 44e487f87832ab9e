#include "drive/GoogleRunLog.h"

#include "engine/rsync/RsyncEscape.h"
#include "engine/run/LogPath.h"
#include "model/Redactor.h"

#include <QRegularExpression>

namespace mv {

namespace {

// The line with the value of every "upload_id" item (a resumable upload session's URL) masked.
QString withoutSessionIds(const QString& line)
{
    if (!line.contains(QLatin1String("upload_id"), Qt::CaseInsensitive))
        return line;
    static const QRegularExpression sessionId(QStringLiteral(R"((?i)(upload_id)(=|%3D)[^\s&"'<>]*)"));
    QString masked = line;
    masked.replace(sessionId, QStringLiteral("\\1\\2•••"));
    return masked;
}

} // namespace

GoogleRunLog::GoogleRunLog(QString path)
    : m_sink(path.isEmpty() ? LogPath::prepare(QStringLiteral("google-")) : std::move(path), limit)
{
}

QByteArray GoogleRunLog::encoded(const QString& line)
{
    return RsyncEscape::encoded(Redactor::redact(withoutSessionIds(line)));
}

void GoogleRunLog::append(const QString& line)
{
    m_sink.appendEncoded(encoded(line));
    // A Drive run writes few lines, and the log of a run the program could not end lists what was done.
    m_sink.flush();
}

void GoogleRunLog::appendEssential(const QString& line)
{
    m_sink.appendEncodedEssential(encoded(line));
    m_sink.flush();
}

} // namespace mv

#include "ui/models/shared/RunLogText.h"

#include "engine/rsync/RsyncEscape.h"
#include "model/Redactor.h"
#include "platform/WorkerPool.h"
#include "ui/models/shared/VisibleControls.h"

#include <QFile>
#include <QPromise>
#include <QStringList>

#include <memory>

namespace mv::RunLogText {

namespace {

// A line with the names in it as they are on disk. A control character a name carried shows as its symbol,
// so that it cannot break the line and pass for a line of rsync's own.
QString readableLine(const QString& line)
{
    return visibleControls(RsyncEscape::decoded(line));
}

// Every line masked on its own, so that a secret's pattern never reaches into the next line.
QString readableRedactedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = Redactor::redact(readableLine(line));
    return lines.join(QLatin1Char('\n'));
}

// The masked text of the file at `path`, or none when it cannot be read. A few MB: off the main thread.
std::optional<QString> readMaskedNow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Bytes that are not UTF-8 become replacement characters: the rest of the log stays readable.
    return readableRedactedLines(QString::fromUtf8(bytes));
}

} // namespace

QFuture<std::optional<QString>> readMasked(QString path)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    WorkerPool::start([promise, path] {
        promise->addResult(readMaskedNow(path));
        promise->finish();
    });
    return promise->future();
}

} // namespace mv::RunLogText

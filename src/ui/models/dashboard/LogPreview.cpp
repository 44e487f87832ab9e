/*
 * Reads the end of a run's log for the inspector's preview. tail() does the blocking file work,
 * and readTail() runs it on the worker pool and returns a future that receives its one result.
 */
#include "ui/models/dashboard/LogPreview.h"

#include "model/Redactor.h"
#include "platform/WorkerPool.h"

#include <QFile>
#include <QPromise>
#include <QStringList>

#include <memory>

namespace mv::LogPreview {

QString tail(const std::optional<QString>& logPath)
{
    if (!logPath)
        return {};
    QFile file(*logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    // For a 50,000-byte log the read starts at byte 34,000; a file smaller than the window is read
    // from its start.
    if (!file.seek(size >= windowBytes ? size - windowBytes : 0))
        return {};
    const QByteArray window = file.read(windowBytes);
    if (window.isEmpty())
        return {};
    // Redacted whole before it is cut, so what is masked does not depend on where the cut falls.
    const QStringList pieces = Redactor::redact(QString::fromUtf8(window)).split(QLatin1Char('\n'));
    return pieces.mid(std::max<qsizetype>(0, pieces.size() - lineLimit)).join(QLatin1Char('\n'));
}

QFuture<QString> readTail(std::optional<QString> logPath)
{
    // The promise is shared into the worker's lambda so it lives until the worker has finished it.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    WorkerPool::start([promise, logPath] {
        promise->addResult(tail(logPath));
        promise->finish();
    });
    return promise->future();
}

} // namespace mv::LogPreview

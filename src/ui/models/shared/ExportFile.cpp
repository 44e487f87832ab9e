/*
 * Runs the atomic file write on the worker pool and reports the outcome through a future the
 * caller can await.
 */
#include "ui/models/shared/ExportFile.h"

#include "model/AtomicFile.h"
#include "model/FileSystemError.h"
#include "platform/WorkerPool.h"

#include <QPromise>

#include <memory>

namespace mv::ExportFile {

QFuture<std::expected<void, QString>> write(QString path, QByteArray content)
{
    // The promise is shared so the worker's copy keeps it alive after this function returns.
    auto promise = std::make_shared<QPromise<std::expected<void, QString>>>();
    // Started before the worker is queued, so the returned future already reports as running.
    promise->start();
    WorkerPool::start([promise, path, content] {
        try {
            AtomicFile::write(path, content);
            promise->addResult(std::expected<void, QString> {});
        } catch (const FileSystemError& error) {
            // Only file-system errors become an error result, carrying their description.
            promise->addResult(std::unexpected(error.description()));
        }
        promise->finish();
    });
    return promise->future();
}

} // namespace mv::ExportFile

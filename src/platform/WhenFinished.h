#pragma once

#include "platform/WorkerPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <atomic>
#include <memory>
#include <type_traits>

namespace mv {

// Hands `future`, once finished, to `receive` on the main thread, unless `context` is gone by then. Called on
// the main thread. A watcher of `context`'s goes with it. Not then(): Qt 6.4 runs a continuation twice when
// the future finishes on a worker just as it is attached, and its then(context, ...) asserts when its
// context goes first, which a closed view easily does.
template <typename T, typename Receive>
void whenFinished(QFuture<T> future, QObject* context, Receive receive)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher, [watcher, receive = std::move(receive)]() mutable {
            watcher->deleteLater();
            receive(watcher->future());
        });
    watcher->setFuture(std::move(future));
}

// Runs `work` on the worker pool with the result of `future` once it is finished, and hands its answer to
// `receive` on the main thread, unless `context` is gone by then. Work that has not started when `context`
// goes, or when the quit closes the pool, never starts; the quit waits for work that has. `work` runs on a
// worker: it uses only what it is handed and what it makes itself, never `context` or any other object of
// the main thread.
template <typename T, typename Work, typename Receive>
void thenOnWorker(QFuture<T> future, QObject* context, Work work, Receive receive)
{
    using Result = std::invoke_result_t<Work, T>;
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    const QMetaObject::Connection watch
        = QObject::connect(context, &QObject::destroyed, [wanted] { *wanted = false; });
    // A promise dropped unfinished ends cancelled, and a cancelled future reaches no receiver.
    whenFinished(future, context, [promise, wanted, work = std::move(work)](QFuture<T> done) mutable {
        if (!*wanted || WorkerPool::isClosed())
            return;
        WorkerPool::instance().start([promise, wanted, done, work = std::move(work)]() mutable {
            if (!*wanted)
                return;
            try {
                promise->addResult(work(done.result()));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    });
    whenFinished(
        promise->future(), context, [watch, receive = std::move(receive)](QFuture<Result> done) mutable {
            QObject::disconnect(watch);
            receive(done);
        });
}

} // namespace mv

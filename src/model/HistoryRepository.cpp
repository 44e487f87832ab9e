#include "model/HistoryRepository.h"

#include "model/HistoryConnection.h"
#include "model/SqlStatement.h"

#include <QPromise>

namespace mv {

HistoryRepository::HistoryRepository(const QString& path, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_path(path)
    , m_backlog(path + QStringLiteral("-backlog"))
{
    m_threads.write([this, now = toEpochSeconds(m_clock.now())](bool) {
        open(now);
        return false;
    });
    m_threads.upkeep([this](bool closing) {
        if (!closing)
            checkHeldFile();
        return false;
    });
}

HistoryRepository::~HistoryRepository()
{
    {
        const std::lock_guard lock(m_interruptible);
        m_draining = true;
        if (m_checking)
            m_checking->interrupt();
    }
    // The threads end next, idle after the quit path's drain(); only without one (tests) is there anything
    // left to wait for.
}

QFuture<void> HistoryRepository::drain()
{
    {
        const std::lock_guard lock(m_interruptible);
        m_draining = true;
        if (m_checking)
            m_checking->interrupt();
        if (m_deleting)
            m_deleting->interrupt();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto left = std::make_shared<std::atomic<int>>(2);
    const auto oneDone = [promise, left] {
        if (--*left == 0)
            promise->finish();
    };
    // The low-priority thread's task under way ends first; a read runs after the reads before it, once the
    // writes made before it are done.
    m_threads.upkeep([oneDone](bool) {
        oneDone();
        return false;
    });
    m_threads.write([this](bool) {
        writeUnwrittenRows();
        return false;
    });
    m_threads.read(oneDone);
    return promise->future();
}

QString HistoryRepository::storageWarning() const
{
    const std::lock_guard lock(m_state);
    return m_storageWarning;
}

// The object may go before the writing thread gets here only once that thread has ended, so a queued call
// on it is either delivered or dropped with it.
void HistoryRepository::announce(std::function<void()> emitSignal)
{
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

} // namespace mv

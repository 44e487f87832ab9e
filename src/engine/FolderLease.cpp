#include "engine/FolderLease.h"

#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace mv {

FolderLease::FolderLease(
    std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings, Clock& clock)
    : m_state(std::make_shared<FolderLeaseState>(std::move(writer), std::move(sightings)))
    , m_clock(clock)
{
    schedule();
}

// The alarm is this object's and ends with it. A refresh runs on a worker, where the folder may take its time
// to answer; the next one is not started while it does.
void FolderLease::schedule()
{
    m_refresh = m_clock.after(refreshInterval, [this] {
        if (m_state->isHeld())
            WorkerPool::instance().start([state = m_state] { state->refresh(); });
        schedule();
    });
}

std::optional<QString> FolderLease::takenOverText() const
{
    if (!m_state->wasTakenOver())
        return std::nullopt;
    return QStringLiteral("Another backup took this folder over while this one was not heard from (the "
                          "computer may have been asleep), so both may have written there at once: check the "
                          "files this backup wrote.");
}

QCoro::Task<> FolderLease::release()
{
    if (!m_state->isHeld())
        co_return;
    QFuture<void> releasing
        = QtConcurrent::run(&WorkerPool::instance(), [state = m_state] { state->release(); });
    co_await releasing;
}

} // namespace mv

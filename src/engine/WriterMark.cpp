#include "engine/WriterMark.h"

#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace mv {

WriterMark::WriterMark(
    std::optional<WriterIdentity> writer, std::shared_ptr<MarkSightings> sightings, Clock& clock)
    : m_hold(std::make_shared<FolderHold>(std::move(writer), std::move(sightings)))
    , m_clock(clock)
{
    schedule();
}

// The alarm is this object's and ends with it. A refresh runs on a worker, where the folder may take its time
// to answer; the next one is not started while it does.
void WriterMark::schedule()
{
    m_refresh = m_clock.after(refreshInterval, [this] {
        if (m_hold->isHeld())
            WorkerPool::instance().start([hold = m_hold] { hold->refresh(); });
        schedule();
    });
}

std::optional<QString> WriterMark::takenOverText() const
{
    if (!m_hold->wasTakenOver())
        return std::nullopt;
    return QStringLiteral("Another backup took this folder over while this one was not heard from (the "
                          "computer may have been asleep), so both may have written there at once: check the "
                          "files this backup wrote.");
}

QCoro::Task<> WriterMark::release()
{
    if (!m_hold->isHeld())
        co_return;
    QFuture<void> releasing
        = QtConcurrent::run(&WorkerPool::instance(), [hold = m_hold] { hold->release(); });
    co_await releasing;
}

} // namespace mv

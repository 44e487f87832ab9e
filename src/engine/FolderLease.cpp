/*
 * Drives a run's mark from the main thread, while the file work runs on the worker pool through
 * the shared FolderLeaseState. A clock alarm refreshes the mark every refreshInterval while the
 * state holds it, and a refresh that finds the mark lost calls the taken-over callback. release()
 * and end() both hand the removal to a worker, and end() also drops the alarm.
 */
#include "engine/FolderLease.h"

#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace mv {

FolderLease::FolderLease(std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings,
    Clock& clock, std::function<void()> takenOver)
    : m_state(std::make_shared<FolderLeaseState>(std::move(writer), std::move(sightings)))
    , m_clock(clock)
    , m_takenOver(std::move(takenOver))
{
    schedule();
}

FolderLease::~FolderLease()
{
    end();
}

// The alarm is this object's and ends with it. A refresh runs on a worker, where the folder may take its time
// to answer; the next one is not started while it does.
void FolderLease::schedule()
{
    m_refresh = m_clock.after(refreshInterval, [this] {
        if (m_state->isHeld()) {
            QCoro::Task<> refreshing = refresh(weak_from_this(), m_state);
        }
        // Armed again even when nothing is held, so refreshes resume once a later attempt takes
        // the mark.
        schedule();
    });
}

QCoro::Task<> FolderLease::refresh(std::weak_ptr<FolderLease> lease, std::shared_ptr<FolderLeaseState> state)
{
    QFuture<bool> refreshing
        = QtConcurrent::run(&WorkerPool::instance(), [state] { return state->refresh(); });
    const bool lost = co_await refreshing;
    // The lease is looked up only after the wait, because it may have been destroyed meanwhile;
    // the state stays alive through the copy the worker holds.
    const std::shared_ptr<FolderLease> living = lease.lock();
    if (lost && living && !living->m_ended && living->m_takenOver)
        living->m_takenOver();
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

void FolderLease::end()
{
    // Runs once; any later call returns here.
    if (std::exchange(m_ended, true))
        return;
    m_refresh.reset();
    // The removal is started and not awaited; the worker's copy of the state keeps it alive after
    // the lease is gone.
    if (m_state->end())
        WorkerPool::instance().start([state = m_state] { state->release(); });
}

} // namespace mv

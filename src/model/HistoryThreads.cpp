/*
 * Orders the run history's work across three queues through one shared ledger. Each write gets a
 * rising issue number, held in a pending set until its step answers false. Reads and upkeep note
 * the last number issued when they are posted, then block on the condition variable until no
 * pending write at or below it remains. Once the destructor closes the ledger, new writes are
 * dropped.
 */
#include "model/HistoryThreads.h"

namespace mv {

HistoryThreads::HistoryThreads()
    : m_reading(std::make_unique<HistoryQueue>())
    , m_writing(std::make_unique<HistoryQueue>())
    , m_upkeep(std::make_unique<HistoryQueue>(HistoryQueue::Priority::background))
    , m_writingThread(m_writing->threadID())
{
}

HistoryThreads::~HistoryThreads()
{
    // Upkeep ends while the writing queue still runs, so an upkeep task still waiting on earlier
    // writes can see them finish.
    m_upkeep.reset();
    {
        const std::lock_guard lock(m_ledger);
        m_closed = true;
    }
    m_writing.reset();
    m_reading.reset();
}

void HistoryThreads::write(HistoryQueue::Task step)
{
    // Issued and queued under one lock, so the queue's order is the order of issue.
    const std::lock_guard lock(m_ledger);
    if (m_closed)
        return; // only a damage found by the last reads comes this late, and the history ends with them
    const quint64 order = ++m_lastIssued;
    m_pendingWrites.insert(order);
    // A step answering true keeps its order pending, so reads issued after it keep waiting across
    // its reruns; only its final false clears the order and wakes the waiters.
    m_writing->post([this, order, step = std::move(step)](bool closing) {
        if (step(closing))
            return true;
        {
            const std::lock_guard done(m_ledger);
            m_pendingWrites.erase(order);
        }
        m_writeDone.notify_all();
        return false;
    });
}

void HistoryThreads::read(std::function<void()> task)
{
    // With writes 1 to 3 issued and 2 pending, after is 3 and the read waits for 2 and 3, but not
    // for a write 4 issued later.
    m_reading->post([this, after = lastIssued(), task = std::move(task)](bool) {
        awaitWrites(after);
        task();
        return false;
    });
}

void HistoryThreads::upkeep(HistoryQueue::Task task)
{
    m_upkeep->post([this, after = lastIssued(), task = std::move(task)](bool closing) {
        if (!closing)
            awaitWrites(after);
        return task(closing);
    });
}

bool HistoryThreads::onWritingThread() const
{
    return std::this_thread::get_id() == m_writingThread;
}

quint64 HistoryThreads::lastIssued()
{
    const std::lock_guard lock(m_ledger);
    return m_lastIssued;
}

void HistoryThreads::awaitWrites(quint64 order)
{
    std::unique_lock lock(m_ledger);
    // The set is ordered, so its first element is the oldest pending write; once that exceeds
    // order, every write up to order is done.
    m_writeDone.wait(lock, [&] { return m_pendingWrites.empty() || *m_pendingWrites.begin() > order; });
}

} // namespace mv

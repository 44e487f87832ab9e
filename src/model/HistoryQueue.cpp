/*
 * One thread runs posted tasks in order, and a task answering true goes back to the end of the
 * queue. Destruction flags closing, wakes the thread and joins it once the queue is empty.
 */
#include "model/HistoryQueue.h"

#include <sys/resource.h>
#include <unistd.h>

namespace mv {

namespace {

// The highest niceness value Linux allows, giving the thread the least weight.
constexpr int backgroundNiceness = 19;

} // namespace

HistoryQueue::HistoryQueue(Priority priority)
    : m_thread([this, priority] { serve(priority); })
{
}

HistoryQueue::~HistoryQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_posted.notify_one();
    m_thread.join();
}

void HistoryQueue::post(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

void HistoryQueue::serve(Priority priority)
{
    // Linux gives each thread its own niceness; lowering it needs no privilege.
    if (priority == Priority::background)
        setpriority(PRIO_PROCESS, int(gettid()), backgroundNiceness);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_closing || !m_tasks.empty(); });
        // The thread returns only when closing and empty, so queued tasks still run after closing
        // is set.
        if (m_tasks.empty())
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        const bool closing = m_closing;
        // The mutex is released while the task runs, so post() never waits for it.
        lock.unlock();
        const bool more = task(closing);
        lock.lock();
        if (more)
            m_tasks.push_back(std::move(task));
    }
}

} // namespace mv

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mv {

// One thread of the run history running tasks in the order they were posted. A task that answers true has
// more to do and goes to the back of the queue, so what was posted after it runs in between: a long
// deletion never holds a run's rows behind it.
class HistoryQueue {
public:
    // `closing` is true once the queue is being destroyed: a task that may be left unfinished then answers
    // false to stop.
    using Task = std::function<bool(bool closing)>;
    // How much of a busy processor the thread may take. A background thread has the lowest weight the
    // scheduler gives: it yields to the program's other threads and to other programs, yet is never starved
    // for long, since it may hold a lock another history thread waits for.
    enum class Priority { normal, background };

    explicit HistoryQueue(Priority priority = Priority::normal);
    // Runs every task still queued, then ends the thread.
    ~HistoryQueue();
    HistoryQueue(const HistoryQueue&) = delete;
    HistoryQueue& operator=(const HistoryQueue&) = delete;

    void post(Task task);
    std::thread::id threadID() const { return m_thread.get_id(); }

private:
    void serve(Priority priority);

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Task> m_tasks;
    bool m_closing = false;
    std::thread m_thread; // last, so it starts once the rest is ready
};

} // namespace mv

#pragma once

#include "model/HistoryQueue.h"

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace mv {

// The run history's three threads and the order of their work. Writes run on the writing thread one at a
// time, in the order they were issued. A read runs on the reading thread, one at a time in the order asked,
// once every write issued before it is done; so does upkeep (the file's check, deleting by age) on a thread
// of low priority, which the writes and reads issued meanwhile do not wait for. Used from any thread.
class HistoryThreads {
public:
    HistoryThreads();
    // Ends the low-priority thread, then the writing thread, then the reading thread, each once it has run
    // what it still holds. Writes issued from then on (by the reads still queued) are dropped.
    ~HistoryThreads();
    HistoryThreads(const HistoryThreads&) = delete;
    HistoryThreads& operator=(const HistoryThreads&) = delete;

    // A step that answers true has more to do: it runs again after what was queued meanwhile.
    void write(HistoryQueue::Task step);
    void read(std::function<void()> task);
    // Runs `task` on the low-priority thread once every write issued before it is done; while the threads
    // end (`closing`) it runs at once, to stop.
    void upkeep(HistoryQueue::Task task);
    bool onWritingThread() const;

private:
    quint64 lastIssued();
    // Waits for every write issued up to `order`.
    void awaitWrites(quint64 order);

    std::mutex m_ledger; // the writes not done yet, by their order of issue, and whether more may come
    std::condition_variable m_writeDone;
    std::set<quint64> m_pendingWrites;
    quint64 m_lastIssued = 0;
    bool m_closed = false;

    // Last, so they end first: the low-priority thread, the writing thread, then the reads waiting for it.
    std::unique_ptr<HistoryQueue> m_reading;
    std::unique_ptr<HistoryQueue> m_writing;
    std::unique_ptr<HistoryQueue> m_upkeep;
    // Kept apart from the queue: the last reads ask it while the writing queue is being destroyed.
    std::thread::id m_writingThread;
};

} // namespace mv

#pragma once

#include "platform/WorkerPool.h"

#include <QSemaphore>

namespace mv::test {

// Keeps every worker of the program's pool busy until released, so that work handed to the pool meanwhile
// waits: a test sees what the program shows while an answer is on its way, however fast the disk is.
class HeldWorkers {
public:
    HeldWorkers()
        : m_count(WorkerPool::instance().maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            WorkerPool::instance().start([this] { m_gate.acquire(); });
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    void release()
    {
        m_gate.release(m_count);
        m_count = 0;
    }

private:
    int m_count;
    QSemaphore m_gate;
};

} // namespace mv::test

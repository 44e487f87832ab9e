#include "platform/WorkerPool.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace mv {

namespace {
// Most of this pool's work waits on a child, a disk or the bus rather than computing, so it is sized for
// waiting, not for cores.
constexpr int maxWorkers = 32;
constexpr int idleExpiryMs = 30'000;

std::atomic<bool> closed = false;
} // namespace

QThreadPool& WorkerPool::instance()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("marrowvale-worker"));
        created->setMaxThreadCount(maxWorkers);
        created->setExpiryTimeout(idleExpiryMs);
        return created;
    }();
    return *pool;
}

void WorkerPool::close()
{
    // Dropped first, so that whatever a running worker hands on after the pool closed is waited for.
    instance().clear();
    closed = true;
}

bool WorkerPool::isClosed()
{
    return closed;
}

WorkerPool::Lifetime::~Lifetime()
{
    close();
    // Work still running may hand more to the pool; waiting covers that too.
    if (instance().waitForDone(int(endingBound.count())))
        return;
    std::fputs("Marrowvale: background work did not end; ending without waiting for it.\n", stderr);
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace mv

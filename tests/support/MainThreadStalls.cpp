/*
 * Times the main thread's event loop with a precise 5 ms timer whose turns record the clock, while
 * a watchdog thread waits on a condition variable and calls release once a gap reaches
 * releaseAfter.
 */
#include "support/MainThreadStalls.h"

namespace mv::test {

namespace {

using namespace std::chrono_literals;

constexpr auto tickInterval = 5ms;

} // namespace

MainThreadStalls::MainThreadStalls(std::function<void()> release, std::chrono::milliseconds releaseAfter)
{
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    m_timer.start();
    m_watchdog = std::thread([this, release = std::move(release), releaseAfter] {
        std::unique_lock lock(m_mutex);
        while (!m_ending) {
            const qint64 seen = m_lastTurn;
            // Example: releaseAfter 5000 ms, last turn at 1000, clock at 3000: still is 2000, so
            // the watchdog sleeps at most 3000 ms unless a turn wakes it.
            const std::chrono::milliseconds still(m_clock.elapsed() - seen);
            if (still < releaseAfter) {
                // Until the main thread has been still that long; each of its turns wakes this to look again.
                m_wake.wait_for(lock, releaseAfter - still);
                continue;
            }
            lock.unlock();
            release();
            lock.lock();
            // Waits for a new turn before looking again, so one stall calls release once.
            m_wake.wait(lock, [this, seen] { return m_ending || m_lastTurn != seen; });
        }
    });
}

MainThreadStalls::~MainThreadStalls()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_watchdog.join();
}

void MainThreadStalls::restart()
{
    // Counts from now, so time spent before restart() is no stall.
    noteTurn(m_clock.elapsed());
    m_longest = 0;
    m_turns = 0;
}

void MainThreadStalls::turn()
{
    const qint64 now = m_clock.elapsed();
    m_longest = std::max(m_longest, now - m_lastTurn.load());
    noteTurn(now);
    ++m_turns;
}

void MainThreadStalls::noteTurn(qint64 at)
{
    {
        const std::lock_guard lock(m_mutex);
        m_lastTurn = at;
    }
    m_wake.notify_one();
}

} // namespace mv::test

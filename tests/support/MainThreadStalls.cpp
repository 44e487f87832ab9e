#include "support/MainThreadStalls.h"

namespace mv::test {

namespace {

using namespace std::chrono_literals;

constexpr auto tickInterval = 5ms;
constexpr auto watchInterval = 20ms;

} // namespace

MainThreadStalls::MainThreadStalls(std::function<void()> release, std::chrono::milliseconds releaseAfter)
{
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    m_timer.start();
    m_watchdog = std::thread([this, release = std::move(release), releaseAfter] {
        while (!m_ending) {
            std::this_thread::sleep_for(watchInterval);
            if (m_clock.elapsed() - m_lastTurn > releaseAfter.count())
                release();
        }
    });
}

MainThreadStalls::~MainThreadStalls()
{
    m_ending = true;
    m_watchdog.join();
}

void MainThreadStalls::restart()
{
    m_lastTurn = m_clock.elapsed();
    m_longest = 0;
    m_turns = 0;
}

void MainThreadStalls::turn()
{
    const qint64 now = m_clock.elapsed();
    m_longest = std::max(m_longest, now - m_lastTurn.load());
    m_lastTurn = now;
    ++m_turns;
}

} // namespace mv::test

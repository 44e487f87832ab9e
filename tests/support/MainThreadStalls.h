#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mv::test {

// The longest time the main thread went without turning its event loop, measured by a timer on it that
// fires every few milliseconds. A program that waits on a hung disk on the main thread would wait for ever,
// and the test with it: once the main thread has not turned for `releaseAfter`, a watchdog thread calls
// `release` (which lets the disk answer, from that thread), so that the test goes on and reports the stall.
class MainThreadStalls {
public:
    MainThreadStalls(std::function<void()> release, std::chrono::milliseconds releaseAfter);
    ~MainThreadStalls();

    // Forgets the stalls measured so far.
    void restart();
    std::chrono::milliseconds longest() const { return std::chrono::milliseconds(m_longest); }
    // How many times the timer fired since restart(): a test waits for some turns of the loop this way.
    int turns() const { return m_turns; }

private:
    void turn();
    void noteTurn(qint64 at);

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::mutex m_mutex; // guards m_lastTurn and m_ending for the watchdog's waits
    std::condition_variable m_wake; // a turn of the main thread, or the end
    std::atomic<qint64> m_lastTurn { 0 };
    qint64 m_longest = 0;
    int m_turns = 0;
    bool m_ending = false;
    std::thread m_watchdog;
};

} // namespace mv::test

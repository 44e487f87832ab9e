#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace mv {

// Watches one transfer for news. A transfer at work reports (rsync does even over files it leaves as they
// are), so one that has told nothing for `interval` waits on something: `fell` is called, once until news
// comes again. Lives on the main thread and asks nothing of the disk; destroying it ends the watch.
class TransferSilence {
public:
    TransferSilence(Clock& clock, std::chrono::milliseconds interval, std::function<void()> fell);

    // News came, or the transfer goes on after a pause: the watch starts again. Whether a silence ended.
    bool heard();
    // Stops watching, as while the transfer is paused on purpose; heard() starts the watch again.
    void stop();
    bool isSilent() const { return m_silent; }
    // How long the transfer has told nothing.
    std::chrono::milliseconds quietFor() const { return m_clock.steady() - m_lastHeard; }

private:
    Clock& m_clock;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_fell;
    std::shared_ptr<ClockAlarm> m_alarm;
    std::chrono::milliseconds m_lastHeard { 0 }; // on the steady clock
    bool m_silent = false;
};

} // namespace mv

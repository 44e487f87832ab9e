#include "coordination/TransferSilence.h"

#include <utility>

namespace mv {

TransferSilence::TransferSilence(Clock& clock, std::chrono::milliseconds interval, std::function<void()> fell)
    : m_clock(clock)
    , m_interval(interval)
    , m_fell(std::move(fell))
{
    heard();
}

bool TransferSilence::heard()
{
    m_lastHeard = m_clock.steady();
    // The alarm is held by this object alone, so it never fires once this object is gone.
    m_alarm = m_clock.after(m_interval, [this] {
        m_silent = true;
        m_fell();
    });
    return std::exchange(m_silent, false);
}

void TransferSilence::stop()
{
    m_alarm.reset();
    m_silent = false;
}

} // namespace mv

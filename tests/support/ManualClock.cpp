/*
 * A test clock whose time moves only in advance(): alarms are held weakly in a list, and advance()
 * fires each one due by the target time, earliest first, moving the clock to its due time before
 * firing it.
 */
#include "ManualClock.h"

#include <QCoreApplication>

#include <algorithm>

namespace mv::test {

struct ManualClock::Entry final : ClockAlarm {
    QDateTime due;
    std::function<void()> fire;
    bool done = false;
    void cancel() override { done = true; }
};

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

std::shared_ptr<ClockAlarm> ManualClock::after(std::chrono::milliseconds delay, std::function<void()> fire)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_now.addMSecs(delay.count());
    entry->fire = std::move(fire);
    m_entries.push_back(entry);
    return entry;
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    for (;;) {
        QCoreApplication::processEvents();
        std::erase_if(m_entries, [](const auto& e) {
            const auto entry = e.lock();
            return !entry || entry->done;
        });
        // Equal due times keep their list order, so they fire in the order they were set.
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
            [](const auto& a, const auto& b) { return a.lock()->due < b.lock()->due; });
        if (next == m_entries.end() || next->lock()->due > end)
            break;
        const std::shared_ptr<Entry> entry = next->lock();
        moveTo(std::max(m_now, entry->due));
        // Marked done before firing, so the rescan skips it; an alarm that fire() sets with due by
        // end still fires here, e.g. advance 1000 ms, alarm at 300 setting another after 500: that
        // fires at 800.
        entry->done = true;
        entry->fire();
    }
    moveTo(end);
    QCoreApplication::processEvents();
}

void ManualClock::moveTo(const QDateTime& time)
{
    // The steady time moves by the same milliseconds.
    m_steady += std::chrono::milliseconds(m_now.msecsTo(time));
    m_now = time;
}

int ManualClock::pendingAlarms() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) {
        const auto entry = e.lock();
        return entry && !entry->done;
    }));
}

} // namespace mv::test

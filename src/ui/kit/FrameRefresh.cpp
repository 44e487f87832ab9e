/*
 * Wraps a callback that FrameClock runs at most once per frame. request() marks it pending and
 * queues it, and destruction withdraws a pending one from the queue.
 */
#include "ui/kit/FrameRefresh.h"

#include "ui/kit/FrameClock.h"

namespace mv {

FrameRefresh::FrameRefresh(std::function<void()> refresh)
    : m_refresh(std::move(refresh))
{
}

FrameRefresh::~FrameRefresh()
{
    if (!m_pending)
        return;
    if (FrameClock* clock = FrameClock::instance())
        clock->unschedule(*this);
}

void FrameRefresh::request()
{
    FrameClock* clock = FrameClock::instance();
    if (!clock) {
        m_refresh();
        return;
    }
    m_pending = true;
    clock->schedule(*this);
}

void FrameRefresh::run()
{
    // The mark is cleared before the call, so the callback may request again.
    m_pending = false;
    m_refresh();
}

} // namespace mv

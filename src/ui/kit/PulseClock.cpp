/*
 * Tracks whether a pulse runs and since when. It registers a per-frame repaint with FrameClock on
 * start and removes it on stop or destruction.
 */
#include "ui/kit/PulseClock.h"

#include "ui/kit/FrameClock.h"

#include <utility>

namespace mv {

PulseClock::~PulseClock()
{
    stop();
}

void PulseClock::start(QWidget* widget, std::function<void()> repaint)
{
    FrameClock* clock = FrameClock::instance();
    if (m_running || !clock)
        return;
    m_running = true;
    m_since.start();
    m_frames = clock->repaintEachFrame(widget, std::move(repaint));
}

void PulseClock::stop()
{
    if (!std::exchange(m_running, false))
        return;
    if (FrameClock* clock = FrameClock::instance())
        clock->stopRepainting(m_frames);
    m_frames = {};
}

qreal PulseClock::phase(std::chrono::milliseconds cycle) const
{
    if (!m_running)
        return 0;
    // Elapsed time wrapped into the cycle: 2000 ms into a 1600 ms cycle gives 400 / 1600 = 0.25.
    return qreal(m_since.elapsed() % cycle.count()) / qreal(cycle.count());
}

} // namespace mv

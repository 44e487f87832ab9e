#pragma once

#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>
#include <functional>

class QWidget;

namespace mv {

// The phase of one of the kit's slow pulses (a status dot's ring, a badge's breathing symbol), repainted on
// the kit's frame (FrameClock) with every other pulse on screen: what lies under a see-through pulse (a
// whole section) is painted once a frame, not once a pulse at the display's rate.
class PulseClock {
public:
    PulseClock() = default;
    ~PulseClock();
    PulseClock(const PulseClock&) = delete;
    PulseClock& operator=(const PulseClock&) = delete;

    // Repaints `widget` on every frame from now on (with `repaint` when given, else all of it), the pulse at
    // the start of its cycle; nothing when the clock already runs for it.
    void start(QWidget* widget, std::function<void()> repaint = {});
    void stop();
    // How far into its cycle of `cycle` the pulse is, from 0 to 1; 0 when it does not run.
    qreal phase(std::chrono::milliseconds cycle) const;

private:
    bool m_running = false;
    QElapsedTimer m_since;
    QMetaObject::Connection m_frames;
};

} // namespace mv

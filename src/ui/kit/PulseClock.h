#pragma once

#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>

class QWidget;

namespace mv {

// The clock of the kit's slow pulses (a status dot's ring, a badge's breathing symbol): one timer for every
// pulse on screen, at the rate a slow pulse needs. Pulses are repainted together, and what lies under a
// see-through one (a whole section) is painted once a frame, not once a pulse at the display's rate.
class PulseClock {
public:
    static constexpr std::chrono::milliseconds frame { 66 }; // a slow pulse moves less than a pixel a frame

    PulseClock() = default;
    ~PulseClock();
    PulseClock(const PulseClock&) = delete;
    PulseClock& operator=(const PulseClock&) = delete;

    // Repaints `widget` on every frame from now on, the pulse at the start of its cycle; nothing when the
    // clock already runs for it.
    void start(QWidget* widget);
    void stop();
    // How far into its cycle of `cycle` the pulse is, from 0 to 1; 0 when it does not run.
    qreal phase(std::chrono::milliseconds cycle) const;

private:
    QElapsedTimer m_since;
    QMetaObject::Connection m_frames;
};

} // namespace mv

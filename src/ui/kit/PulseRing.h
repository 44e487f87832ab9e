#pragma once

#include "ui/kit/Palette.h"
#include "ui/kit/PulseClock.h"

#include <QWidget>

namespace mv {

// The growing, fading ring of a pulsing StatusDot. It lives beside the dot in the dot's parent, centred on
// the dot, so it can be larger than the dot; it takes no clicks. It pulses on the kit's pulse clock.
class PulseRing : public QWidget {
    Q_OBJECT
public:
    PulseRing(qreal dotSize, QWidget* parent);

    void setColor(PaletteColor color);
    void centreOn(const QRect& dotGeometry);
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal progress() const;
    qreal radius() const;
    // The part of the ring's square the disc covers now.
    QRect discBounds() const;

    qreal m_diameter;
    PaletteColor m_color = Palette::accent;
    PulseClock m_clock;
    QRect m_painted; // where a disc may have been painted since the last frame
};

} // namespace mv

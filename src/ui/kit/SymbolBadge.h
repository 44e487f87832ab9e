#pragma once

#include "ui/kit/IconLibrary.h"
#include "ui/kit/MotionGate.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PulseClock.h"

#include <QPixmap>
#include <QWidget>

namespace mv {

// A symbol on a soft patch of its own colour (the colour at 0.12): a circle on the health card, a rounded
// square on the metric cards. A pulsing symbol fades out and in again on the kit's pulse clock while it is
// on screen, unless Reduce Motion is on.
class SymbolBadge : public QWidget {
    Q_OBJECT
public:
    enum class Shape { circle, roundedSquare };

    SymbolBadge(Shape shape, qreal side, qreal symbolSize, SymbolWeight weight, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, PaletteColor color, bool pulsing);
    QString symbol() const { return m_symbol; }
    PaletteColor color() const { return m_color; }
    bool isPulsing() const { return m_pulsing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const QPixmap& patch();

    Shape m_shape;
    qreal m_symbolSize;
    SymbolWeight m_weight;
    QString m_symbol;
    PaletteColor m_color = Palette::idle;
    bool m_pulsing = false;
    PulseClock m_pulse;
    MotionGate m_gate;
    QPixmap m_patch; // the soft patch as last painted, in m_patchColour
    QColor m_patchColour;
};

} // namespace mv

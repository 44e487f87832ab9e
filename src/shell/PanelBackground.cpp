/*
 * Paints the panel card's background as the popover material colour with the panel tint over it,
 * clipped to a continuous rounded rectangle, and gives the same blend as one opaque colour for
 * widgets that have to match it.
 */
#include "shell/PanelBackground.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QPainter>

namespace mv {

PanelBackground::PanelBackground(qreal cornerRadius, QWidget* parent)
    : VisualEffectView(VisualEffectMaterial::popover, parent)
    , m_cornerRadius(cornerRadius)
{
}

QColor PanelBackground::backdropColor() const
{
    const QColor under = materialColor();
    const QColor over = Palette::panelTint.resolve(this);
    const qreal alpha = over.alphaF();
    // A per-channel source-over blend: a tint with alpha 0.2 and red 1.0 over a material red of
    // 0.5 gives 0.2·1.0 + 0.8·0.5 = 0.6. The returned colour is opaque.
    const auto channel = [alpha](qreal top, qreal bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(float(channel(over.redF(), under.redF())),
        float(channel(over.greenF(), under.greenF())), float(channel(over.blueF(), under.blueF())));
}

void PanelBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(rect(), m_cornerRadius);
    // These are the same two layers backdropColor blends, so the painted card and the returned
    // colour agree.
    painter.fillPath(shape, materialColor());
    painter.fillPath(shape, Palette::panelTint.resolve(this));
}

} // namespace mv

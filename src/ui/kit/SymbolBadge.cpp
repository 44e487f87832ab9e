#include "ui/kit/SymbolBadge.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/MotionSettings.h"

#include <QPainter>

#include <cmath>

namespace mv {

namespace {
constexpr std::chrono::milliseconds pulseCycle { 1600 };
constexpr qreal faintest = 0.35;
} // namespace

SymbolBadge::SymbolBadge(Shape shape, qreal side, qreal symbolSize, SymbolWeight weight, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_symbolSize(symbolSize)
    , m_weight(weight)
{
    installKitAccessibility();
    setFixedSize(int(side), int(side));
    connect(
        &MotionSettings::instance(), &MotionSettings::reduceMotionChanged, this, [this] { updatePulse(); });
}

void SymbolBadge::setSymbol(const QString& symbol, PaletteColor color, bool pulsing)
{
    m_symbol = symbol;
    m_color = color;
    m_pulsing = pulsing;
    updatePulse();
    update();
}

void SymbolBadge::updatePulse()
{
    if (m_pulsing && !MotionSettings::instance().reduceMotion()) {
        m_pulse.start(this);
    } else {
        m_pulse.stop();
    }
}

void SymbolBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.opacity(0.12).resolve(this));
    const QRectF area = rect();
    if (m_shape == Shape::circle)
        painter.drawEllipse(area);
    else
        painter.drawPath(continuousRoundedRect(area, 7));
    // From whole to faint at mid-cycle and back, at an even pace.
    const qreal phase = m_pulse.phase(pulseCycle);
    const qreal opacity = 1 - (1 - faintest) * (1 - std::abs(2 * phase - 1));
    painter.setOpacity(opacity);
    IconLibrary::paint(painter, IconLibrary::textSizedBox(area.center(), m_symbolSize), m_symbol,
        m_color.resolve(this), m_weight);
}

} // namespace mv

#include "ui/kit/SymbolBadge.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/KitAccessibility.h"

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
    , m_gate(
          this, [this] { return m_pulsing; },
          [this](bool run) {
              if (run)
                  m_pulse.start(this);
              else
                  m_pulse.stop();
              update();
          })
{
    installKitAccessibility();
    setFixedSize(int(side), int(side));
}

void SymbolBadge::setSymbol(const QString& symbol, PaletteColor color, bool pulsing)
{
    if (symbol == m_symbol && color == m_color && pulsing == m_pulsing)
        return;
    m_symbol = symbol;
    m_color = color;
    m_pulsing = pulsing;
    m_gate.reconsider();
    update();
}

void SymbolBadge::showEvent(QShowEvent* event)
{
    m_gate.reconsider();
    QWidget::showEvent(event);
}

// Off screen nothing pulses: the frame clock stops once no pulse is shown.
void SymbolBadge::hideEvent(QHideEvent* event)
{
    m_gate.reconsider();
    QWidget::hideEvent(event);
}

// The patch is drawn once per colour and scale and copied on each frame of a pulse: filling a large circle
// again hands its rows to a pool of threads and waits for them.
const QPixmap& SymbolBadge::patch()
{
    const QColor colour = m_color.opacity(0.12).resolve(this);
    const qreal scale = devicePixelRatioF();
    if (m_patch.isNull() || m_patchColour != colour || m_patch.devicePixelRatio() != scale
        || m_patch.deviceIndependentSize() != QSizeF(size())) {
        m_patch = QPixmap((QSizeF(size()) * scale).toSize());
        m_patch.setDevicePixelRatio(scale);
        m_patch.fill(Qt::transparent);
        QPainter painter(&m_patch);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QRectF area = rect();
        if (m_shape == Shape::circle)
            painter.drawEllipse(area);
        else
            painter.drawPath(continuousRoundedRect(area, 7));
        m_patchColour = colour;
    }
    return m_patch;
}

void SymbolBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, patch());
    const QRectF area = rect();
    // From whole to faint at mid-cycle and back, at an even pace.
    const qreal phase = m_pulse.phase(pulseCycle);
    const qreal opacity = 1 - (1 - faintest) * (1 - std::abs(2 * phase - 1));
    painter.setOpacity(opacity);
    IconLibrary::paint(painter, IconLibrary::textSizedBox(area.center(), m_symbolSize), m_symbol,
        m_color.resolve(this), m_weight);
}

} // namespace mv

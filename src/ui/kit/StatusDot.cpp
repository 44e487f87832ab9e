/*
 * Paints a filled round dot and, while pulsing, shows a PulseRing around it. The ring is created
 * lazily as a child of the dot's parent, not of the dot, so it can extend past the dot's small
 * bounds. Move and resize events keep the ring centred on the dot. A MotionGate decides when the
 * ring runs, re-checked on show, hide, parent change and setPulsing, and reports the answer
 * through showRing.
 */
#include "ui/kit/StatusDot.h"

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/PulseRing.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace mv {

StatusDot::StatusDot(PaletteColor color, bool pulsing, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_pulsing(pulsing)
    , m_size(size)
    , m_gate(
          this, [this] { return m_pulsing && parentWidget(); }, [this](bool run) { showRing(run); })
{
    installKitAccessibility();
    // The size is fixed to the dot's own rounded-up size.
    setFixedSize(sizeHint());
}

StatusDot::~StatusDot()
{
    // The ring's parent is the dot's parent, so deleting the dot would not free it; it is deleted
    // here.
    delete m_ring;
}

void StatusDot::setColor(PaletteColor color)
{
    if (color == m_color)
        return;
    m_color = std::move(color);
    if (m_ring)
        m_ring->setColor(m_color);
    update();
}

void StatusDot::setPulsing(bool pulsing)
{
    if (pulsing == m_pulsing)
        return;
    m_pulsing = pulsing;
    // The gate re-checks its condition and calls showRing with the result.
    m_gate.reconsider();
}

bool StatusDot::isPulseShown() const
{
    return m_ring && m_ring->isVisible();
}

QSize StatusDot::sizeHint() const
{
    // Fractional sizes round up, so a 5.5 dot gets a 6 px square and nothing is clipped.
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.resolve(this));
    // Drawn at the exact fractional diameter, centred in the widget.
    painter.drawEllipse(QRectF(rect()).center(), m_size / 2, m_size / 2);
}

void StatusDot::showEvent(QShowEvent* event)
{
    m_gate.reconsider();
    QWidget::showEvent(event);
}

void StatusDot::hideEvent(QHideEvent* event)
{
    m_gate.reconsider();
    QWidget::hideEvent(event);
}

void StatusDot::moveEvent(QMoveEvent* event)
{
    // geometry() is in the parent's coordinates, the same ones the ring uses as a sibling.
    if (m_ring)
        m_ring->centreOn(geometry());
    QWidget::moveEvent(event);
}

void StatusDot::resizeEvent(QResizeEvent* event)
{
    if (m_ring)
        m_ring->centreOn(geometry());
    QWidget::resizeEvent(event);
}

void StatusDot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // The old ring lives in the previous parent, so it is dropped, and the gate may build a
        // new one in the new parent.
        delete m_ring;
        m_gate.reconsider();
    }
    QWidget::changeEvent(event);
}

void StatusDot::showRing(bool shown)
{
    if (!shown) {
        // Stopping keeps the ring, so a later start reuses it instead of building another.
        if (m_ring)
            m_ring->stop();
        return;
    }
    if (!m_ring) {
        m_ring = new PulseRing(m_size, parentWidget());
        m_ring->setColor(m_color);
    }
    // The ring is re-centred before each start, because the dot may have moved or resized while no
    // ring existed.
    m_ring->centreOn(geometry());
    m_ring->start();
}

} // namespace mv

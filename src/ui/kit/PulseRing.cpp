#include "ui/kit/PulseRing.h"

#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace mv {

namespace {
constexpr qreal ringMargin = 6;
constexpr qreal startScale = 0.9;
constexpr qreal endScale = 1.9;
constexpr qreal endOpacity = 0.2;
constexpr qreal fillOpacity = 0.22;
constexpr std::chrono::milliseconds cycle { 1600 };
// Rows filled at a time. Qt hands an antialiased fill of more than about a hundred spans (a disc some twenty
// pixels across) to a pool of threads and waits for them, which costs ten times the fill itself; a band of
// rows stays below that and paints the same pixels.
constexpr int bandRows = 8;
} // namespace

PulseRing::PulseRing(qreal dotSize, QWidget* parent)
    : QWidget(parent)
    , m_diameter(dotSize + ringMargin)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring's side has the dot's parity, so both share a centre exactly.
    const int dotSide = int(std::ceil(dotSize));
    int side = int(std::ceil(m_diameter * endScale)) + 2;
    side += (side - dotSide) % 2;
    resize(side, side);
}

void PulseRing::setColor(PaletteColor color)
{
    if (color == m_color)
        return;
    m_color = std::move(color);
    update();
}

void PulseRing::centreOn(const QRect& dotGeometry)
{
    move(dotGeometry.x() - (width() - dotGeometry.width()) / 2,
        dotGeometry.y() - (height() - dotGeometry.height()) / 2);
}

void PulseRing::start()
{
    // Only where the disc was and where it is now: the labels beside a dot are repainted when the disc
    // reaches them, not on every frame.
    m_clock.start(this, [this] {
        const QRect now = discBounds();
        update(now.united(m_painted));
        m_painted = now;
    });
    show();
    raise();
}

void PulseRing::stop()
{
    m_clock.stop();
    hide();
}

// Each cycle eases from the small, opaque ring to the large, faint one and starts again from the small one.
qreal PulseRing::progress() const
{
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    return easing.valueForProgress(m_clock.phase(cycle));
}

qreal PulseRing::radius() const
{
    return m_diameter * (startScale + (endScale - startScale) * progress()) / 2;
}

QRect PulseRing::discBounds() const
{
    const qreal radius = this->radius();
    const QPointF centre = QRectF(rect()).center();
    // A pixel more on each side for the antialiased edge.
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1)
        .intersected(rect());
}

void PulseRing::paintEvent(QPaintEvent*)
{
    const qreal opacity = 1 - (1 - endOpacity) * progress();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.opacity(fillOpacity).resolve(this));
    const qreal radius = this->radius();
    const QPointF centre = QRectF(rect()).center();
    m_painted = m_painted.united(discBounds());
    for (int top = int(std::floor(centre.y() - radius)); top < centre.y() + radius; top += bandRows) {
        painter.setClipRect(QRect(0, top, width(), bandRows));
        painter.drawEllipse(centre, radius, radius);
    }
}

} // namespace mv

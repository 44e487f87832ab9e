#include "ui/kit/ContinuousShape.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mv {

namespace {

// How far along each edge a corner of radius r reaches.
constexpr qreal cornerReach = 1.528;
constexpr int segmentsPerCorner = 16;

// The corner is a superellipse quadrant |x|^n + |y|^n = 1 over a square of side `reach`. Its exponent is
// chosen so that the curve's middle lies as far from the corner as a circular arc of the radius would: a
// corner that reaches further is flatter near the edges and tighter in the middle. A reach equal to the
// radius is a circle.
qreal exponentFor(qreal radius, qreal reach)
{
    const qreal inset = (1 - std::numbers::sqrt2 / 2) * radius;
    return -std::numbers::ln2 / std::log(1 - inset / reach);
}

// Appends one corner from the end of one edge to the start of the next. `corner` is the rectangle's corner
// point; `along` and `across` are the unit directions of the incoming and the outgoing edge. The quadrant's
// centre lies `reach` inside the corner on both edges.
void addCorner(QPainterPath& path, QPointF corner, QPointF along, QPointF across, qreal reach, qreal exponent)
{
    const QPointF centre = corner - along * reach + across * reach;
    for (int step = 1; step <= segmentsPerCorner; ++step) {
        const qreal angle = std::numbers::pi / 2 * step / segmentsPerCorner;
        const qreal forward = std::pow(std::sin(angle), 2 / exponent);
        const qreal outward = std::pow(std::cos(angle), 2 / exponent);
        path.lineTo(centre + along * reach * forward - across * reach * outward);
    }
}

QPainterPath buildRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    radius = std::clamp(radius, qreal(0), limit);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    const qreal reach = std::min(radius * cornerReach, limit);
    const qreal exponent = exponentFor(radius, reach);
    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);

    path.moveTo(rect.left() + reach, rect.top());
    path.lineTo(rect.right() - reach, rect.top());
    addCorner(path, rect.topRight(), right, down, reach, exponent);
    path.lineTo(rect.right(), rect.bottom() - reach);
    addCorner(path, rect.bottomRight(), down, left, reach, exponent);
    path.lineTo(rect.left() + reach, rect.bottom());
    addCorner(path, rect.bottomLeft(), left, up, reach, exponent);
    path.lineTo(rect.left(), rect.top() + reach);
    addCorner(path, rect.topLeft(), up, right, reach, exponent);
    path.closeSubpath();
    return path;
}

// The shapes painted lately. A card repaints its shape under every pulse and figure inside it, many times a
// second, and its corners cost a power function per point.
class RecentShapes {
public:
    QPainterPath shape(const QRectF& rect, qreal radius)
    {
        for (const Entry& entry : m_entries)
            if (entry.rect == rect && entry.radius == radius && !entry.path.isEmpty())
                return entry.path;
        Entry& entry = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        entry = { rect, radius, buildRoundedRect(rect, radius) };
        return entry.path;
    }

private:
    struct Entry {
        QRectF rect;
        qreal radius = 0;
        QPainterPath path;
    };
    std::array<Entry, 32> m_entries;
    std::size_t m_next = 0;
};

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    thread_local RecentShapes recent;
    return recent.shape(rect, radius);
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal width)
{
    if (colour.alpha() == 0)
        return;
    const qreal half = width / 2;
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(qreal(0), radius - half)));
    painter.restore();
}

namespace {

// How far inside the edge a repaint must stay to be filled plainly: the edge's half pixel, its antialiased
// neighbour and a pixel more.
constexpr qreal clearance = 2;

// Whether `area` lies inside the shape by at least `clearance`: away from the sides, and in each corner
// square inside the curve, tested at its point nearest the corner moved that far towards it (the curve is
// convex, so the rest of the area is further in).
bool liesWellInside(const QRectF& rect, qreal radius, const QRectF& area)
{
    if (!rect.adjusted(clearance, clearance, -clearance, -clearance).contains(area))
        return false;
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    radius = std::clamp(radius, qreal(0), limit);
    if (radius <= 0)
        return true;
    const qreal reach = std::min(radius * cornerReach, limit);
    const qreal exponent = exponentFor(radius, reach);
    // Per corner: how far the area's nearest point is from the corner along each side, after the move.
    const std::array<QPointF, 4> nearest {
        QPointF(area.left() - rect.left(), area.top() - rect.top()),
        QPointF(rect.right() - area.right(), area.top() - rect.top()),
        QPointF(area.left() - rect.left(), rect.bottom() - area.bottom()),
        QPointF(rect.right() - area.right(), rect.bottom() - area.bottom()),
    };
    return std::all_of(nearest.begin(), nearest.end(), [&](QPointF along) {
        const qreal x = along.x() - clearance;
        const qreal y = along.y() - clearance;
        if (x >= reach || y >= reach)
            return true; // beside the corner square, where the sides are straight
        if (x <= 0 || y <= 0)
            return false;
        return std::pow(1 - x / reach, exponent) + std::pow(1 - y / reach, exponent) < 1;
    });
}

} // namespace

void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
    std::optional<QColor> edge, const QRegion& exposed)
{
    const bool inside = std::all_of(exposed.begin(), exposed.end(),
        [&](const QRect& area) { return liesWellInside(rect, radius, area); });
    if (!inside || exposed.isEmpty()) {
        paintSurface(painter, rect, radius, fill, edge);
        return;
    }
    for (const QRect& area : exposed)
        painter.fillRect(area, fill);
}

void paintSurface(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, std::optional<QColor> edge)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(continuousRoundedRect(rect, radius));
    if (edge)
        strokeInside(painter, rect, radius, *edge);
    painter.restore();
}

} // namespace mv

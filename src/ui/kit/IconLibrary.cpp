/*
 * Turns named symbols into filled outlines on a 24-unit grid and paints them. outline() runs the
 * symbol's drawing on a SymbolCanvas with a stroke width set by the weight, and caches the path
 * per name and weight. An unknown name gets a dashed square instead. paint() centres the largest
 * square that fits the box, tries the glyph cache first, and falls back to scaling the outline
 * itself.
 */
#include "ui/kit/IconLibrary.h"

#include "ui/kit/GlyphCache.h"
#include "ui/kit/SymbolDrawing.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <algorithm>

namespace mv {

namespace {

constexpr qreal grid = 24;

qreal lineWidth(SymbolWeight weight)
{
    switch (weight) {
    case SymbolWeight::light:
        return 1.3;
    case SymbolWeight::regular:
        return 1.7;
    case SymbolWeight::medium:
        return 1.9;
    case SymbolWeight::semibold:
        return 2.15;
    }
    // A weight outside the four listed gets the regular width.
    return 1.7;
}

// Three dashes, each 3 units long, run along each side of the square between 4 and 20; they start
// at 4, 10 and 16, so the last ends at 19.
QPainterPath missingSymbol(qreal width)
{
    detail::SymbolCanvas canvas(width);
    for (int side = 0; side < 4; ++side) {
        for (int dash = 0; dash < 3; ++dash) {
            const qreal from = 4 + dash * 6;
            QPainterPath line;
            const QPointF start = side == 0 ? QPointF(from, 4)
                : side == 1                 ? QPointF(20, from)
                : side == 2                 ? QPointF(from, 20)
                                            : QPointF(4, from);
            const QPointF end = side % 2 == 0 ? start + QPointF(3, 0) : start + QPointF(0, 3);
            line.moveTo(start);
            line.lineTo(end);
            canvas.stroke(line);
        }
    }
    return canvas.result();
}

} // namespace

const QStringList& IconLibrary::names()
{
    // The list is sorted once, on the first call, and kept for the program's life.
    static const QStringList sorted = [] {
        QStringList all = detail::symbolDrawings().keys();
        std::sort(all.begin(), all.end());
        return all;
    }();
    return sorted;
}

bool IconLibrary::contains(const QString& name)
{
    return detail::symbolDrawings().contains(name);
}

QPainterPath IconLibrary::outline(const QString& name, SymbolWeight weight)
{
    // Outlines are built once per name and weight; painting only scales them. Built outside the lock: a
    // thread preparing outlines at idle priority must not hold up the one painting.
    static QMutex mutex;
    static QHash<QString, QPainterPath> cache;
    const QString key = name + QLatin1Char('@') + QString::number(int(weight));
    {
        const QMutexLocker lock(&mutex);
        if (const auto found = cache.constFind(key); found != cache.constEnd())
            return *found;
    }
    // The path is built unlocked, so two threads asking for the same key may both build it; the
    // later insert replaces an equal path.
    const auto drawing = detail::symbolDrawings().constFind(name);
    QPainterPath path;
    if (drawing == detail::symbolDrawings().constEnd()) {
        path = missingSymbol(lineWidth(weight));
    } else {
        detail::SymbolCanvas canvas(lineWidth(weight));
        (*drawing)(canvas);
        path = canvas.result();
    }
    const QMutexLocker lock(&mutex);
    return *cache.insert(key, path);
}

QRectF IconLibrary::textSizedBox(const QPointF& centre, qreal pixelSize)
{
    // The square is 1.2 times the text size: 10 px text gives a 12 px side.
    const qreal side = pixelSize * 1.2;
    return { centre.x() - side / 2, centre.y() - side / 2, side, side };
}

void IconLibrary::paint(
    QPainter& painter, const QRectF& box, const QString& name, const QColor& colour, SymbolWeight weight)
{
    // The shorter side sets the square, so a wide box shows the glyph centred with space on either
    // side.
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The cache answers false only for painters that rotate, shear or scale unevenly; those draw
    // the outline below instead.
    if (detail::GlyphCache::paint(painter, square, name, weight, colour))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    // The 24-unit grid is mapped onto the square: a side of 12 scales it by 0.5.
    painter.scale(side / grid, side / grid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(outline(name, weight));
    painter.restore();
}

} // namespace mv

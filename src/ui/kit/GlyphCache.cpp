/*
 * Paints symbols by copying images cached per name, weight, colour, scale, size and quarter-pixel
 * offset. Each image is drawn in device pixels, so one rasterisation serves every later paint with
 * the same key. paint() maps the square to device space and splits its top-left into a whole-pixel
 * origin and a quarter-pixel offset. It then looks the key up under a mutex and rasterises outside
 * the lock when the key is missing. The cache is bounded by bytes, and each entry costs its
 * image's size.
 */
#include "ui/kit/GlyphCache.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>

#include <cmath>

namespace mv::detail {

namespace {

constexpr qreal grid = 24;
constexpr int steps = 4; // positions and sizes are kept to a quarter of a device pixel
// This is 4 MiB of images.
constexpr qsizetype budgetBytes = 4 << 20;

struct GlyphKey {
    QString name;
    SymbolWeight weight;
    QRgb colour;
    int scale; // device pixels per unit of the painter, in hundredths
    int side; // in quarter device pixels
    int offsetX; // where the glyph starts within its first device pixel, in quarters
    int offsetY;
    bool operator==(const GlyphKey&) const = default;
};

size_t qHash(const GlyphKey& key, size_t seed = 0)
{
    return qHashMulti(
        seed, key.name, int(key.weight), key.colour, key.scale, key.side, key.offsetX, key.offsetY);
}

QImage rasterise(const GlyphKey& key, qreal scale)
{
    const qreal side = qreal(key.side) / steps;
    const QPointF offset(qreal(key.offsetX) / steps, qreal(key.offsetY) / steps);
    // One spare pixel holds what an offset pushes past the side: a side of 10.25 with an offset of
    // 0.75 reaches 11.0, inside 12 pixels.
    const int pixels = int(std::ceil(side)) + 1;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // One image pixel to one device pixel.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    // This undoes the device pixel ratio, so the drawing below works in device pixels.
    painter.scale(1 / scale, 1 / scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    painter.scale(side / grid, side / grid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(key.colour));
    painter.drawPath(IconLibrary::outline(key.name, key.weight));
    return image;
}

} // namespace

bool GlyphCache::paint(
    QPainter& painter, const QRectF& square, const QString& name, SymbolWeight weight, const QColor& colour)
{
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    // Only a translation plus an even, positive scale can be served by an upright copied image; a
    // flip makes m11 zero or negative.
    if (toDevice.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, toDevice.m22()))
        return false;
    const QRectF onDevice = toDevice.mapRect(square);
    QPointF origin(std::floor(onDevice.left()), std::floor(onDevice.top()));
    // Example: a left edge at 10.6 device pixels gives origin 10 and an offset of round(2.4) = 2
    // quarters; 10.9 rounds to 4 and is carried below.
    int offsetX = qRound((onDevice.left() - origin.x()) * steps);
    int offsetY = qRound((onDevice.top() - origin.y()) * steps);
    // A glyph rounded onto the next pixel starts there.
    if (offsetX == steps) {
        origin.rx() += 1;
        offsetX = 0;
    }
    if (offsetY == steps) {
        origin.ry() += 1;
        offsetY = 0;
    }
    const GlyphKey key { name, weight, colour.rgba(), qRound(scale * 100), qRound(onDevice.width() * steps),
        offsetX, offsetY };
    // A square of no size paints nothing but still counts as handled.
    if (key.side <= 0)
        return true;

    static QMutex mutex;
    static QCache<GlyphKey, QImage> cache(budgetBytes);
    QImage glyph;
    {
        const QMutexLocker lock(&mutex);
        if (const QImage* found = cache.object(key))
            glyph = *found;
    }
    // Rasterising happens outside the lock so other painters are not held up; the lock is taken
    // again only to insert.
    if (glyph.isNull()) {
        glyph = rasterise(key, scale);
        const QMutexLocker lock(&mutex);
        cache.insert(key, new QImage(glyph), glyph.sizeInBytes());
    }
    // The device-pixel origin is mapped back to painter coordinates, so the image's pixels land on
    // whole device pixels.
    painter.drawImage(toDevice.inverted().map(origin), glyph);
    return true;
}

} // namespace mv::detail

/*
 * Shows a whole number in a small capsule: the secondary label colour on a well fill, at a fixed
 * size measured from the digits in an 11-point demibold kit font. The same text is the widget's
 * accessible name, so screen readers hear the figure that is painted. setCount() keeps the name,
 * the size hint and the painting in step.
 */
#include "ui/kit/CountCapsule.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"

#include <QPainter>

#include <cmath>

namespace mv {

CountCapsule::CountCapsule(qint64 count, QWidget* parent)
    : QWidget(parent)
{
    installKitAccessibility();
    setFont(kitFont(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_count = count;
    setAccessibleName(text());
}

void CountCapsule::setCount(qint64 count)
{
    // An unchanged count returns here, so setting the same figure again neither lays the window
    // out nor repaints.
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(text());
    // The width follows the digits: going from 9 to 10 widens the hint, so the layout must hear of
    // it.
    updateGeometry();
    update();
}

QString CountCapsule::text() const
{
    return QString::number(m_count);
}

QSize CountCapsule::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Ten pixels beyond the text leave room for the round ends, and two beyond the line height;
    // text 14.2 wide with a height of 13.6 gives 25 by 16.
    return { int(std::ceil(metrics.horizontalAdvance(text()) + 10)), int(std::ceil(metrics.height() + 2)) };
}

void CountCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::well.resolve(this));
    // A radius of half the height turns the rounded shape into a capsule.
    painter.drawPath(continuousRoundedRect(rect(), height() / 2.0));
    painter.setPen(Palette::labelSecondary.resolve(this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace mv

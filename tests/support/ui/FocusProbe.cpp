#include "support/ui/FocusProbe.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace mv::test {

namespace {

// Less than this (the three channels' differences added up) is antialiasing, not a line one sees.
constexpr int plainDifference = 60;

int difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The control a person sees take the focus: the widget itself, or the one that hands its focus on to it (a
// field to its line edit).
QWidget* shownControl(QWidget* widget)
{
    QWidget* control = widget;
    while (control->parentWidget() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    return control;
}

QImage picture(QWidget* widget)
{
    return shownControl(widget)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

int ringPixels(const QImage& focused, const QImage& unfocused)
{
    if (focused.size() != unfocused.size())
        return 0;
    const QImage before = unfocused.convertToFormat(QImage::Format_RGB32);
    const QImage after = focused.convertToFormat(QImage::Format_RGB32);
    int pixels = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x)
            pixels += difference(after.pixel(x, y), before.pixel(x, y)) >= plainDifference ? 1 : 0;
    }
    return pixels;
}

int ringThreshold(const QSize& size)
{
    // A ring round a small part of a wide control (a check box's title) counts as well.
    return std::min((size.width() + size.height()) * 2 / 3, 80);
}

QString TabStop::describe() const
{
    return QStringLiteral("%1 \"%2\" ring %3")
        .arg(widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("(gone)"), name)
        .arg(ring);
}

QList<TabStop> walkTabStops(QWidget& window, int limit)
{
    QList<TabStop> stops;
    QList<QImage> focusedPictures;
    QWidget* first = nullptr;
    for (int press = 0; press < limit; ++press) {
        QWidget* holder = QApplication::focusWidget();
        QTest::keyClick(holder ? holder : &window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == first)
            break;
        if (!first)
            first = now;
        stops.append({ now, accessibleName(now), 0 });
        focusedPictures.append(picture(now));
    }
    // The focus is back on the first stop; one more Tab takes it away from there too.
    for (int index = stops.size() - 1; index >= 0; --index) {
        if (!stops[index].widget)
            continue;
        if (stops[index].widget->hasFocus())
            QTest::keyClick(stops[index].widget, Qt::Key_Tab);
        stops[index].ring = ringPixels(focusedPictures.at(index), picture(stops[index].widget));
    }
    return stops;
}

QStringList unclearTabStops(QWidget& window)
{
    const QList<TabStop> stops = walkTabStops(window);
    if (stops.isEmpty())
        return { QStringLiteral("no Tab stop at all") };
    QStringList unclear;
    for (const TabStop& stop : stops) {
        if (!stop.widget || stop.name.trimmed().isEmpty()
            || stop.ring < ringThreshold(shownControl(stop.widget)->size()))
            unclear.append(stop.describe());
    }
    return unclear;
}

} // namespace mv::test

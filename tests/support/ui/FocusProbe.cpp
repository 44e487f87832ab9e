#include "support/ui/FocusProbe.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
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

// Whether all of `control` lies inside the visible part of every scroll area that holds it.
bool isInView(QWidget* control)
{
    for (QWidget* above = control->parentWidget(); above && !above->isWindow();
         above = above->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(above);
        if (!area || !area->viewport()->isAncestorOf(control))
            continue;
        const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        if (!area->viewport()->rect().contains(shown))
            return false;
    }
    return true;
}

// Where `control` lies whatever is scrolled: the place in the window of the outermost scroll area holding
// it (or its own when none does), then the place in that area's content of the next area inwards, and so
// on, ending with its own place in the innermost area's content.
QList<QRect> placeOnSheet(QWidget* control)
{
    QList<QRect> place;
    QWidget* inner = control;
    for (QWidget* above = control->parentWidget(); above && !above->isWindow();
         above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(inner))
            continue;
        place.prepend(QRect(inner->mapTo(area->widget(), QPoint(0, 0)), inner->size()));
        inner = area;
    }
    place.prepend(QRect(inner->mapTo(inner->window(), QPoint(0, 0)), inner->size()));
    return place;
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
    return QStringLiteral("%1 \"%2\" ring %3%4")
        .arg(widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("(gone)"), name)
        .arg(ring)
        .arg(inView ? QString() : QStringLiteral(" out of view"));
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
        if (!stops.isEmpty() && stops.last().widget == now)
            continue; // Tab moved inside the control, from a time's hours to its minutes
        QWidget* shown = shownControl(now);
        stops.append({ now, accessibleName(now), 0, isInView(shown), placeOnSheet(shown) });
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

QStringList outOfReadingOrder(const QList<TabStop>& stops)
{
    if (stops.isEmpty())
        return {};
    // Two places share a line when they overlap vertically; else the upper one comes first. Inside one
    // scroll area, their places in its content decide.
    const auto before = [](const QList<QRect>& a, const QList<QRect>& b) {
        qsizetype level = 0;
        while (level + 1 < a.size() && level + 1 < b.size() && a[level] == b[level])
            ++level;
        const QRect& x = a[level];
        const QRect& y = b[level];
        const bool sameLine = x.top() <= y.bottom() && y.top() <= x.bottom();
        return sameLine ? x.left() < y.left() : x.top() < y.top();
    };
    qsizetype first = 0;
    for (qsizetype index = 1; index < stops.size(); ++index) {
        if (before(stops[index].place, stops[first].place))
            first = index;
    }
    QStringList out;
    for (qsizetype step = 1; step < stops.size(); ++step) {
        const TabStop& previous = stops[(first + step - 1) % stops.size()];
        const TabStop& stop = stops[(first + step) % stops.size()];
        if (!before(previous.place, stop.place))
            out.append(stop.describe() + QStringLiteral(" after ") + previous.describe());
    }
    return out;
}

QStringList unreachedControls(QWidget& window, const QList<TabStop>& stops)
{
    QStringList unreached;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool reachable = (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && !control->focusProxy() && control->isEnabled() && control->isVisibleTo(&window)
            && control->window() == &window;
        const bool reached = std::any_of(
            stops.begin(), stops.end(), [control](const TabStop& stop) { return stop.widget == control; });
        if (reachable && !reached)
            unreached.append(TabStop { control, accessibleName(control), 0, true, {} }.describe());
    }
    return unreached;
}

} // namespace mv::test

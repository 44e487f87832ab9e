/*
 * Lists a window's keyboard focus stops in reading order and moves focus among them with
 * wrap-around. The walk records each widget that takes tab focus. It then visits the widgets of
 * its layout in layout order, with grid cells sorted by row then column, and then any remaining
 * children in object order. moveFocus rebuilds the list on each call and steps from the stop that
 * holds the focus.
 */
#include "ui/kit/ReadingOrder.h"

#include <QGridLayout>
#include <QLayout>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace mv::ReadingOrder {

namespace {

struct Walk {
    QWidget& window;
    QList<QWidget*> stops;

    bool isStop(QWidget* widget) const
    {
        // A widget with a focus proxy is left out, and visibility is judged relative to the
        // window, so a control inside a hidden panel is skipped.
        return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy()
            && widget->isEnabled() && widget->isVisibleTo(&window);
    }

    void visit(QWidget* widget)
    {
        // Child windows keep their own order and are not walked into.
        if (widget->isWindow() && widget != &window)
            return;
        if (isStop(widget))
            stops.append(widget);
        QSet<QObject*> placed;
        if (QLayout* layout = widget->layout())
            visitLayout(layout, placed);
        for (QObject* child : widget->children()) {
            auto* childWidget = qobject_cast<QWidget*>(child);
            // Widgets already reached through the layout are skipped, so none is visited twice.
            if (childWidget && !placed.contains(childWidget))
                visit(childWidget);
        }
    }

    void visitLayout(QLayout* layout, QSet<QObject*>& placed)
    {
        for (QLayoutItem* item : itemsInReadingOrder(layout)) {
            if (QWidget* widget = item->widget()) {
                placed.insert(widget);
                visit(widget);
            } else if (QLayout* inner = item->layout()) {
                visitLayout(inner, placed);
            }
        }
    }

    static QList<QLayoutItem*> itemsInReadingOrder(QLayout* layout)
    {
        QList<QLayoutItem*> items;
        for (int index = 0; index < layout->count(); ++index)
            items.append(layout->itemAt(index));
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            const auto cell = [grid](int index) {
                int row = 0;
                int column = 0;
                int rowSpan = 0;
                int columnSpan = 0;
                grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
                return std::pair(row, column);
            };
            QList<int> order(items.size());
            std::iota(order.begin(), order.end(), 0);
            // Stable sorting keeps layout order among items that report the same cell.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cell(a) < cell(b); });
            QList<QLayoutItem*> sorted;
            for (const int index : order)
                sorted.append(items.at(index));
            return sorted;
        }
        return items;
    }
};

} // namespace

QList<QWidget*> tabStops(QWidget& window)
{
    Walk walk { window, {} };
    walk.visit(&window);
    return walk.stops;
}

bool moveFocus(QWidget& window, bool forward)
{
    const QList<QWidget*> stops = tabStops(window);
    if (stops.isEmpty())
        return false;
    // The stop that holds the focus, or holds the control that has it.
    qsizetype current = -1;
    for (QWidget* holder = window.focusWidget(); holder && holder != &window && current < 0;
         holder = holder->parentWidget())
        current = stops.indexOf(holder);
    const qsizetype count = stops.size();
    qsizetype next = 0;
    if (current < 0)
        next = forward ? 0 : count - 1;
    else
        next = (current + (forward ? 1 : count - 1)) % count;
    stops.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace mv::ReadingOrder

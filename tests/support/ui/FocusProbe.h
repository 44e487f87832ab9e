#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace mv::test {

// How many pixels of `focused` differ plainly from `unfocused`, the same widget's picture without the focus:
// the focus ring a person would see (on an accent face the ring shows by the line inside it).
int ringPixels(const QImage& focused, const QImage& unfocused);

// The least ring that reads as one around a control of `size`: a third of its outline, or 80 pixels.
int ringThreshold(const QSize& size);

// One stop of the Tab chain: the widget, the name accessibility reads for it, how many pixels its focus ring
// adds, whether all of it was in sight when it took the focus (inside every scroll area that holds it), and
// where it lies: in the window (the outermost scroll area holding it, if any), then in that area's content
// as laid out unscrolled, and so on inwards.
struct TabStop {
    QPointer<QWidget> widget;
    QString name;
    int ring = 0;
    bool inView = true;
    QList<QRect> place;

    // "QLineEdit \"Job name\" ring 120" for a failure message, with "out of view" when it was.
    QString describe() const;
};

// Presses Tab in the active `window` until the focus comes back to the first stop it reached (at most
// `limit` times) and measures each stop's ring against its picture once the focus has moved on.
QList<TabStop> walkTabStops(QWidget& window, int limit = 150);

// The stops of the active `window`'s Tab chain that a keyboard user could not tell: those without a name or
// without a ring (a window without any stop gives one line saying so).
QStringList unclearTabStops(QWidget& window);

// Where Tab leaves the reading order of `stops` (a round of the chain): a line for each stop that lies above
// the one before it, or beside it on its left, counted from the stop nearest the window's top left.
QStringList outOfReadingOrder(const QList<TabStop>& stops);

// The controls of `window` a person could reach with Tab (shown, enabled, taking the Tab focus themselves)
// that the walk over `stops` never reached.
QStringList unreachedControls(QWidget& window, const QList<TabStop>& stops);

} // namespace mv::test

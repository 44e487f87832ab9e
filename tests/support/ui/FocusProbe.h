#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace mv::test {

// How many pixels of `focused` differ plainly from `unfocused`, the same widget's picture without the focus:
// the focus ring a person would see (on an accent face the ring shows by the line inside it).
int ringPixels(const QImage& focused, const QImage& unfocused);

// The least ring that reads as one around a control of `size`: a third of its outline, or 80 pixels.
int ringThreshold(const QSize& size);

// One stop of the Tab chain: the widget, the name accessibility reads for it, and how many pixels its
// focus ring adds.
struct TabStop {
    QPointer<QWidget> widget;
    QString name;
    int ring = 0;

    // "QLineEdit \"Job name\" ring 120" for a failure message.
    QString describe() const;
};

// Presses Tab in the active `window` until the focus comes back to the first stop it reached (at most
// `limit` times) and measures each stop's ring against its picture once the focus has moved on.
QList<TabStop> walkTabStops(QWidget& window, int limit = 150);

// The stops of the active `window`'s Tab chain that a keyboard user could not tell: those without a name or
// without a ring (a window without any stop gives one line saying so).
QStringList unclearTabStops(QWidget& window);

} // namespace mv::test

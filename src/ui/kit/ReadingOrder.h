#pragma once

#include <QList>

class QWidget;

namespace mv::ReadingOrder {

// The controls of `window` that Tab stops at, in the order a person reads it: as its layouts place them,
// top to bottom and left to right (a grid row by row), then the children no layout places (a scroll area's
// content) in the order they were made. Hidden and disabled controls are left out. Reading the layouts at
// each Tab keeps the order right while sections rebuild their rows, which a focus chain set once would not.
QList<QWidget*> tabStops(QWidget& window);

// Gives the next stop after the focused control (the previous one when `forward` is false) the focus, as
// Tab and Shift+Tab do, coming round at either end; false when the window has no stop.
bool moveFocus(QWidget& window, bool forward);

} // namespace mv::ReadingOrder

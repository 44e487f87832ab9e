#pragma once

#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace mv {

// An item of `owner` that looks like `command`, follows its changes (text, enablement, check state) and
// triggers it. Menus show such items rather than shared actions: Qt ties an action's accessible item to the
// first menu that showed it, so an action shared by several menus reads blank on the accessibility bus in the
// others, and in a menu that comes again once the first is gone.
QAction* commandItem(QAction& command, QObject& owner);

// Pops up at `globalPos` a menu of `owner` that lives until it closes, filled by `fill`.
// The menu shows items of its own (`commandItem`) in place of the actions `fill` adds.
QMenu* popUpMenu(QWidget& owner, const QPoint& globalPos, const std::function<void(QMenu&)>& fill);

} // namespace mv

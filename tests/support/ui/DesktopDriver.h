#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace mv::test {

// A person's view of a program running on the test's X server, read and driven from outside it: xdotool for
// its windows, clicks and keys, and the accessibility bus for what a screen reader finds in them.

// xdotool's answer: its exit status and the lines it printed.
struct XdotoolAnswer {
    int status = -1;
    QStringList lines;
};

XdotoolAnswer xdotool(const QStringList& arguments);

// The rectangles of the visible windows of `classname`: for the program, the tray icon, the panel, the
// dashboard, an open menu. Read through several xdotool calls, so a window that maps or moves meanwhile can
// be missed once: wait on these with QTest::qWaitFor, which stops at the first true reading, never with
// QTRY_*, which reads again after it.
QList<QRect> visibleWindows(const QString& classname = QStringLiteral("marrowvale"));

// The program's tray icon in an XEmbed tray: its one small visible window; empty while there is none or
// more than one.
QRect iconGeometry();

// A left click at `at`, and a right click.
bool click(QPoint at);
bool rightClick(QPoint at);

// One node of a program's accessibility tree: a window, a label, a button, as a screen reader sees it.
struct Accessible {
    QString service;
    QString path;
    QString name;
};

// The accessibility bus, where programs show their widgets to screen readers. Asking for its address
// starts it; a Qt program started afterwards with QT_LINUX_ACCESSIBILITY_ALWAYS_ON joins it.
QDBusConnection accessibilityBus();

QDBusMessage callAccessible(const Accessible& node, const QString& interface, const QString& method,
    const QVariantList& arguments = {});
QList<Accessible> accessibleChildren(const Accessible& node);
// What the running program shows a screen reader: for each of its windows, the window and every node inside
// it.
QList<QList<Accessible>> programWindows();
// The first node of the program's windows named `name`, as a screen reader finds it.
std::optional<Accessible> programNode(const QString& name);
// Presses a button or a menu item through its first action, as a screen reader does.
bool pressAccessible(const Accessible& node);
// Right-clicks the program's tray icon and chooses an item of the menu that opens with the keyboard, as a
// person may: the arrow keys `arrows` walk to it from no item chosen ("Down" takes the first item, "Up" the
// last; a popup menu is not on the accessibility tree, so an item cannot be found by its name), and Return
// chooses it. False when the icon or the menu did not show.
bool chooseFromTrayMenu(const QStringList& arrows);

} // namespace mv::test

/*
 * Drives the desktop for interface tests: xdotool finds windows, reads their geometry, clicks and
 * types, and AT-SPI over the accessibility bus finds the program's nodes and presses them.
 * accessibilityBus() asks the session bus once for the accessibility bus's address and keeps a
 * named connection, and every accessible query goes through callAccessible() with a five-second
 * limit. Searches start from the application root named "Marrowvale" and go at most 30 levels
 * deep.
 */
#include "support/ui/DesktopDriver.h"

#include "support/IntegrationTimeout.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <algorithm>

namespace mv::test {

namespace {

QString accessibleName(const QString& service, const QString& path)
{
    // Reads the Name property through Properties.Get. An error reply has no arguments, so the
    // result is an empty string.
    const QDBusMessage reply
        = callAccessible({ service, path, {} }, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") });
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

// Adds descendants in preorder, each node before its subtree; depth bounds the recursion.
void addDescendants(const Accessible& node, QList<Accessible>& into, int depth)
{
    if (depth == 0)
        return;
    for (const Accessible& child : accessibleChildren(node)) {
        into.append(child);
        addDescendants(child, into, depth - 1);
    }
}

// The running program's root on the accessibility bus, if it is there yet.
std::optional<Accessible> programRoot()
{
    const QDBusConnection bus = accessibilityBus();
    const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
    // Only unique connection names, those starting with ':', are asked for the root's name.
    for (const QString& service : bus.interface()->registeredServiceNames().value())
        if (service.startsWith(u':') && accessibleName(service, root) == QStringLiteral("Marrowvale"))
            return Accessible { service, root, QStringLiteral("Marrowvale") };
    return std::nullopt;
}

// Searches depth first: a matching child is found before its own descendants, and those before its
// later siblings.
std::optional<Accessible> firstNamed(const Accessible& node, const QString& name, int depth)
{
    if (depth == 0)
        return std::nullopt;
    for (const Accessible& child : accessibleChildren(node)) {
        if (child.name == name)
            return child;
        if (std::optional<Accessible> found = firstNamed(child, name, depth - 1))
            return found;
    }
    return std::nullopt;
}

bool clickWith(QPoint at, const QString& button)
{
    // Moves the pointer and then clicks; X button 1 is the left button and 3 is the right.
    return xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click", button }).status
        == 0;
}

} // namespace

XdotoolAnswer xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A query about a window that goes away meanwhile may never answer: ask again rather than wait.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        // On a timeout, answers a default XdotoolAnswer with no lines.
        return {};
    }
    return { process.exitCode(),
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts) };
}

QList<QRect> visibleWindows(const QString& classname)
{
    QList<QRect> windows;
    // For each window id, `getwindowgeometry --shell` prints lines such as "X=10", which becomes
    // at["X"] = 10. A missing key reads as 0 through QMap's operator[].
    for (const QString& window : xdotool({ "search", "--onlyvisible", "--classname", classname }).lines) {
        QMap<QString, int> at;
        for (const QString& line : xdotool({ "getwindowgeometry", "--shell", window }).lines)
            at.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        windows.append(QRect(at["X"], at["Y"], at["WIDTH"], at["HEIGHT"]));
    }
    return windows;
}

QRect iconGeometry()
{
    // The tray icon is the single non-empty visible window of at most 64×64; with none or several
    // such windows, an invalid QRect is answered.
    QList<QRect> icons;
    for (const QRect& window : visibleWindows())
        if (!window.isEmpty() && window.width() <= 64 && window.height() <= 64)
            icons.append(window);
    return icons.size() == 1 ? icons.first() : QRect();
}

bool click(QPoint at)
{
    return clickWith(at, QStringLiteral("1"));
}

bool rightClick(QPoint at)
{
    return clickWith(at, QStringLiteral("3"));
}

QDBusConnection accessibilityBus()
{
    const QString connectionName = QStringLiteral("accessibility");
    // Reuses the named connection once it exists, so the address is fetched only once.
    if (QDBusConnection(connectionName).isConnected())
        return QDBusConnection(connectionName);
    const QDBusMessage reply
        = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    // If GetAddress fails, the address is empty and the connection will not be connected.
    return QDBusConnection::connectToBus(reply.arguments().value(0).toString(), connectionName);
}

QDBusMessage callAccessible(
    const Accessible& node, const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    return accessibilityBus().call(call, QDBus::Block, 5000);
}

QList<Accessible> accessibleChildren(const Accessible& node)
{
    const QDBusMessage reply
        = callAccessible(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    QList<Accessible> children;
    // An error reply or a reply without arguments gives an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    // The reply is an array of (service, object path) structures; each child's name costs one more
    // call.
    const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath path;
        array.beginStructure();
        array >> service >> path;
        array.endStructure();
        children.append({ service, path.path(), accessibleName(service, path.path()) });
    }
    array.endArray();
    return children;
}

QList<QList<Accessible>> programWindows()
{
    const std::optional<Accessible> root = programRoot();
    if (!root)
        return {};
    QList<QList<Accessible>> windows;
    for (const Accessible& window : accessibleChildren(*root)) {
        QList<Accessible> nodes { window };
        // Each window's list starts with the window itself, followed by its descendants down to 30
        // levels.
        addDescendants(window, nodes, 30);
        windows.append(nodes);
    }
    return windows;
}

std::optional<Accessible> programNode(const QString& name)
{
    const std::optional<Accessible> root = programRoot();
    return root ? firstNamed(*root, name, 30) : std::nullopt;
}

bool pressAccessible(const Accessible& node)
{
    // Invokes action 0, the node's first action. The result is true when a normal reply came back,
    // not an error.
    return callAccessible(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 })
               .type()
        == QDBusMessage::ReplyMessage;
}

bool chooseFromTrayMenu(const QStringList& arrows)
{
    const QRect icon = iconGeometry();
    // Windows are recorded before the click, so the menu shows up as a window that was not in
    // `before`.
    const QList<QRect> before = visibleWindows();
    if (!icon.isValid() || !rightClick(icon.center()))
        return false;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QList<QRect> now = visibleWindows();
            return std::ranges::any_of(
                now, [&before](const QRect& window) { return !before.contains(window); });
        },
        int(integrationTimeout.count()));
    // Sends the arrow keys in order, then Return, to the shown menu.
    return shown
        && xdotool(QStringList { QStringLiteral("key") } + arrows + QStringList { QStringLiteral("Return") })
               .status
        == 0;
}

} // namespace mv::test

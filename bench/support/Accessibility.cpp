/*
 * Finds and presses controls of a running program over the AT-SPI accessibility bus, and times how
 * quickly a program answers questions. AccessibilityClient asks the session bus for the
 * accessibility bus address, joins that bus, then finds a program's service by comparing each
 * service's root Name with the wanted one. From that root it walks the tree depth-first, asking
 * each child's Name, and presses a found node through its first Action. RootPinger runs its own
 * thread that asks one root for its Name over and over until stopped. Its flag, longest time and
 * count are shared with the caller, and stop joins the thread before reading the longest time.
 */
#include "support/Accessibility.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

namespace mv::bench {

namespace {

const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

QDBusMessage call(QDBusConnection& bus, const AccessibleNode& node, const QString& interface,
    const QString& method, const QVariantList& arguments = {}, int timeoutMs = 5000)
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to timeoutMs. A failure returns an error message instead of a reply.
    return bus.call(message, QDBus::Block, timeoutMs);
}

QDBusMessage nameCall(QDBusConnection& bus, const AccessibleNode& node, int timeoutMs = 5000)
{
    return call(bus, node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") }, timeoutMs);
}

QString nameOf(QDBusConnection& bus, const AccessibleNode& node)
{
    // On an error reply there are no arguments, so value(0) is empty and the name comes back as an
    // empty string.
    return nameCall(bus, node).arguments().value(0).value<QDBusVariant>().variant().toString();
}

QList<AccessibleNode> childrenOf(QDBusConnection& bus, const AccessibleNode& node)
{
    const QDBusMessage reply
        = call(bus, node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    QList<AccessibleNode> children;
    // On a failed or empty reply the node counts as having no children.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath path;
        array.beginStructure();
        // Each child comes as a structure of the service name and the object path.
        array >> service >> path;
        array.endStructure();
        children.append({ service, path.path() });
    }
    array.endArray();
    return children;
}

// Depth-first: each child's name is checked, then its subtree, before the next sibling. The first
// match in that order is returned.
std::optional<AccessibleNode> findBelow(QDBusConnection& bus, const AccessibleNode& node,
    const std::function<bool(const QString&)>& matches, int depth)
{
    // A list's or a table's items are not searched: there may be thousands, and no control is among them.
    constexpr qsizetype itemsOfAList = 40;
    const QList<AccessibleNode> children = childrenOf(bus, node);
    // With more than 40 children, none of them are checked, not even by name.
    if (depth == 0 || children.size() > itemsOfAList)
        return std::nullopt;
    for (const AccessibleNode& child : children) {
        if (matches(nameOf(bus, child)))
            return child;
        if (std::optional<AccessibleNode> found = findBelow(bus, child, matches, depth - 1))
            return found;
    }
    return std::nullopt;
}

QString accessibilityAddress()
{
    const QDBusMessage reply
        = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    const QString address = reply.arguments().value(0).toString();
    // An empty address stops the benchmark, with the error message of the reply.
    if (address.isEmpty())
        qFatal("no accessibility bus: %s", qPrintable(reply.errorMessage()));
    return address;
}

} // namespace

AccessibilityClient::AccessibilityClient()
    : m_address(accessibilityAddress())
    , m_bus(QDBusConnection::connectToBus(m_address, QStringLiteral("accessibility")))
{
    if (!m_bus.isConnected())
        qFatal("cannot join the accessibility bus");
}

std::optional<QString> AccessibilityClient::program(const QString& name)
{
    for (const QString& service : m_bus.interface()->registeredServiceNames().value()) {
        // Only unique names starting with a colon are asked. The first whose root Name equals the
        // wanted name is returned, and each question is one blocking call.
        if (service.startsWith(u':') && nameOf(m_bus, { service, rootPath }) == name)
            return service;
    }
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibilityClient::find(
    const QString& service, const std::function<bool(const QString&)>& matches)
{
    return findBelow(m_bus, { service, rootPath }, matches, 30);
}

std::optional<AccessibleNode> AccessibilityClient::find(const QString& service, const QString& name)
{
    return find(service, [&name](const QString& candidate) { return candidate == name; });
}

bool AccessibilityClient::press(const AccessibleNode& node)
{
    // Runs action 0. An error reply or timeout gives false.
    return call(m_bus, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 })
               .type()
        == QDBusMessage::ReplyMessage;
}

RootPinger::RootPinger(const QString& address, const QString& service)
{
    // The connection is made on the thread that uses it, under a name of this pinger's own.
    m_thread = std::thread([this, address, service] {
        // The pinger's address is part of the name, so two pingers never share a connection.
        const QString connectionName = QStringLiteral("pinger-%1").arg(quintptr(this));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
            QElapsedTimer timer;
            while (!m_stopping.load()) {
                timer.start();
                // A 60 s wait lets a long stall be measured instead of cut off at the usual 5 s.
                nameCall(bus, { service, rootPath }, 60'000);
                // Only this thread writes the longest time while it runs. stop reads it after the
                // join.
                m_longestMs = std::max(m_longestMs, double(timer.nsecsElapsed()) / 1e6);
                ++m_questions;
            }
        }
        QDBusConnection::disconnectFromBus(connectionName);
    });
}

RootPinger::~RootPinger()
{
    // Stopping here joins the thread before the members it uses are destroyed.
    stop();
}

double RootPinger::stop()
{
    // The flag is checked only between questions, so stop can wait as long as one question takes,
    // up to 60 s.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_longestMs;
}

} // namespace mv::bench

/*
 * Serves the org.freedesktop.Notifications interface on its own bus connection and records every
 * call it receives. The constructor exports the object and claims the service name, and clients'
 * Notify calls land in m_notices. settle() sends a marker through a chosen connection and runs the
 * event loop until the marker has been recorded.
 */
#include "NotificationServer.h"

#include "IntegrationTimeout.h"
#include "PrivateBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QUuid>

#include <algorithm>

namespace mv::test {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString settleMarker = QStringLiteral("settle-marker");
} // namespace

// Each server gets a fresh connection name, so disconnectFromBus in the destructor closes this
// server's connection and no other.
NotificationServer::NotificationServer(const PrivateBus& bus)
    : m_connectionName(QStringLiteral("notification-server-") + QUuid::createUuid().toString(QUuid::Id128))
    , m_bus(bus.connect(m_connectionName))
{
    m_registered = m_bus.registerObject(
                       objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(serviceName);
}

NotificationServer::~NotificationServer()
{
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void NotificationServer::close(uint id)
{
    // Reason 2 is the specification's "dismissed by the user". CloseNotification sends this same
    // reason.
    Q_EMIT NotificationClosed(id, 2);
}

bool NotificationServer::settle(const QDBusConnection& sender)
{
    auto call
        = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
    // The marker takes a server id like any notice. With notices 1 and 2 recorded, the marker gets
    // 3 and the next notice gets 4.
    call << settleMarker << 0u << QString() << QString() << QString() << QStringList() << QVariantMap() << -1;
    QDBusConnection(sender).asyncCall(call);
    const auto arrived = [this] {
        return std::any_of(m_notices.cbegin(), m_notices.cend(),
            [](const ReceivedNotice& notice) { return notice.appName == settleMarker; });
    };
    // qWaitFor runs the event loop, and that is how this server's own connection delivers the call
    // to Notify.
    if (!QTest::qWaitFor(arrived, int(integrationTimeout.count())))
        return false;
    m_notices.removeIf([](const ReceivedNotice& notice) { return notice.appName == settleMarker; });
    return true;
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    ++m_informationRequests;
    vendor = QStringLiteral("Marrowvale tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording-server");
}

QStringList NotificationServer::GetCapabilities()
{
    return { QStringLiteral("body"), QStringLiteral("sound") };
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
    const QString& summary, const QString& body, const QStringList&, const QVariantMap& hints,
    int expireTimeout)
{
    // A replacing call keeps the id it names and is appended as a new record. The earlier record
    // stays, so notices() holds the whole history; for example, two calls replacing 1 give two
    // records with id 1.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_notices.append({ appName, replacesId, appIcon, summary, body, hints, expireTimeout, id });
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    close(id);
}

} // namespace mv::test

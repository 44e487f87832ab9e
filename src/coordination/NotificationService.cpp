/*
 * Posts desktop notices over D-Bus and keeps three maps in step: notices waiting for a server,
 * identifiers whose Notify call has not yet answered, and the server's ids of notices still shown.
 * Each post passes through deliver. It queues the notice while no server has answered, holds it as
 * a repeat while its identifier's call is outstanding, and otherwise sends it. Watching the
 * service name clears the shown ids and asks the new server again, and that answer flushes the
 * queue.
 */
#include "coordination/NotificationService.h"

#include "coordination/CoordinationLog.h"
#include "coordination/NoticeCause.h"
#include "model/Format.h"
#include "model/Redactor.h"
#include "model/UuidText.h"
#include "platform/DesktopName.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUuid>
#include <QVariantMap>

namespace mv {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

} // namespace

NotificationService::NotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!hasBus())
        return;
    // Closed notices leave m_shown, so a later post under the same identifier makes a new notice
    // instead of naming an id the server has dropped.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
    // An empty new owner means the server left, and a non-empty one means it arrived or was
    // replaced; serverChanged tells the two apart.
    auto* watcher = new QDBusServiceWatcher(serviceName, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { serverChanged(newOwner); });
}

// A server that left, or was replaced, took its notices' ids with it: a repeat is a new notice now.
void NotificationService::serverChanged(const QString& newOwner)
{
    m_shown.clear();
    if (newOwner.isEmpty())
        setAuthorized(false);
    else
        prepare();
}

void NotificationService::prepare()
{
    if (!hasBus())
        return;
    auto call = QDBusMessage::createMethodCall(
        serviceName, objectPath, interfaceName, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Any answer counts as a server being there, whatever it says; an error, such as nobody
        // owning the name, clears authorized.
        setAuthorized(!w->isError());
        w->deleteLater();
        if (m_authorized)
            sendPending();
    });
}

void NotificationService::requestAuthorization()
{
    prepare();
}

void NotificationService::post(
    const QString& title, const QString& body, const QString& identifier, Urgency urgency)
{
    if (!hasBus())
        return;
    // The body may quote a tool's or a server's words, and the desktop keeps it in its history.
    deliver(identifier, { title, Redactor::redact(body), urgency });
}

void NotificationService::deliver(const QString& identifier, const Notice& notice)
{
    if (!m_authorized) {
        keepPending(identifier, notice);
        return;
    }
    // An identifier in m_inFlight has a Notify call outstanding, so the notice is kept as its
    // repeat and is sent once that call answers.
    if (const auto pending = m_inFlight.find(identifier); pending != m_inFlight.end()) {
        *pending = notice;
        return;
    }
    send(identifier, notice);
}

void NotificationService::keepPending(const QString& identifier, const Notice& notice)
{
    // Dropping the earlier notice under the same identifier keeps one per identifier, with the
    // newest last. With pendingLimit 8, a ninth distinct identifier drops the oldest.
    m_pending.removeIf([&identifier](const auto& waiting) { return waiting.first == identifier; });
    m_pending.append({ identifier, notice });
    if (m_pending.size() > pendingLimit) {
        qCWarning(coordinationLog) << "No notification server: dropped the notice"
                                   << m_pending.first().second.title;
        m_pending.removeFirst();
    }
}

void NotificationService::sendPending()
{
    // The list is taken out before the loop, so deliver can add to m_pending without touching the
    // list being walked.
    for (const auto& [identifier, notice] : std::exchange(m_pending, {}))
        deliver(identifier, notice);
}

void NotificationService::send(const QString& identifier, const Notice& notice)
{
    auto call
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // The desktop entry the program installs, so the desktop shows the notice under its name and icon.
    const QVariantMap hints { { QStringLiteral("suppress-sound"), true },
        { QStringLiteral("desktop-entry"), desktopName() },
        { QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgency)) } };
    // A replaces-id of 0 asks the server for a new notice, and a stored id replaces the notice
    // shown. An expiry of -1 leaves the timeout to the server.
    call << QStringLiteral("Marrowvale") << m_shown.value(identifier, 0u) << desktopName() << notice.title
         << notice.body << QStringList() << hints << -1;
    // The identifier is marked before the call leaves, so a repeat posted before the answer waits
    // instead of sending a second Notify.
    m_inFlight.insert(identifier, std::nullopt);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, identifier, notice](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            const std::optional<Notice> repeat = m_inFlight.take(identifier);
            if (!reply.isError())
                m_shown.insert(identifier, reply.value());
            if (repeat) {
                // The repeat goes through deliver again. When this call succeeded, it carries the
                // id just stored, so it replaces the notice just shown.
                deliver(identifier, *repeat);
            } else if (reply.isError()) {
                // Most likely the server went away with it (its leaving may be told only after this
                // answer): the notice waits for the next server.
                qCWarning(coordinationLog)
                    << "The notification server did not take a notice:" << reply.error().message();
                keepPending(identifier, notice);
            }
        });
}

void NotificationService::failure(
    const QString& job, const QString& destination, const QString& message, FailureCause cause)
{
    // Each failure gets a fresh identifier, so failures never replace one another.
    post(job + QStringLiteral(" could not finish"),
        job + QStringLiteral(" could not be copied to ") + destination + QStringLiteral(". ")
            + noticeCause(cause, message) + u'.',
        freshIdentifier(), Urgency::critical);
}

void NotificationService::offline(const QString& job, const QString& destination, const QString& reason)
{
    // For example, job "Photos" and destination "NAS" share the identifier "offline-Photos-NAS",
    // so a later offline notice for them replaces the one shown.
    post(job + QStringLiteral(" is waiting"), reason, QStringLiteral("offline-") + job + u'-' + destination);
}

void NotificationService::restore(const QString& destination, qint64 files)
{
    post(QStringLiteral("Restore finished"),
        Format::grouped(files) + QStringLiteral(" items restored to ") + destination + QStringLiteral("."),
        freshIdentifier());
}

void NotificationService::missed(const QString& job, const QString& destination, const QDateTime& date)
{
    const QString when = Format::mediumDateTime(date);
    post(QStringLiteral("A scheduled backup was missed"),
        job + QStringLiteral(" to ") + destination + QStringLiteral(" was due ") + when
            + QStringLiteral(". Marrowvale will run it at the next opportunity."),
        freshIdentifier());
}

QString NotificationService::freshIdentifier()
{
    return uuidText(QUuid::createUuid());
}

void NotificationService::onNotificationClosed(uint id, uint)
{
    // Every identifier carrying the server's id is removed. erase returns the next entry, so the
    // loop advances by itself only when nothing was erased.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.value() == id)
            it = m_shown.erase(it);
        else
            ++it;
    }
}

void NotificationService::setAuthorized(bool authorized)
{
    if (m_authorized == authorized)
        return;
    m_authorized = authorized;
    Q_EMIT authorizedChanged(authorized);
}

} // namespace mv

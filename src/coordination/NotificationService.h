#pragma once

#include "engine/run/FailureCause.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace mv {

// The one place that talks to the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Every call is asynchronous: nothing here ever waits for the server. Notices are silent,
// shown at once under the program's icon; a notice posted again under the identifier of one still shown
// replaces it. The server may come after the program (a login where the program starts first) or go and
// come back (a restarted daemon): its name on the bus is watched, and notices posted while no server is
// there wait for the next one, the latest `pendingLimit` of them.
class NotificationService : public QObject {
    Q_OBJECT
public:
    enum class Urgency : uchar { normal = 1, critical = 2 };

    // Enough for every job's latest news after a login; older ones are dropped, and logged.
    static constexpr qsizetype pendingLimit = 8;

    explicit NotificationService(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // True while a notification server is on the bus and has answered; there is no permission prompt on
    // this desktop.
    bool authorized() const { return m_authorized; }

    // Asks the server who it is; an answer sets `authorized` and sends what waited, no answer clears it.
    void prepare();
    // The same question asked again, for when the user turns a notice on.
    void requestAuthorization();

    // Delivers one notice, at once or when a server is there; nothing without a session bus.
    void post(const QString& title, const QString& body, const QString& identifier,
        Urgency urgency = Urgency::normal);

    // "<job> could not finish" / "<job> could not be copied to <destination>. <cause>.", critical; the
    // cause is the words for `cause`, or `message` in a few words without one (noticeCause).
    void failure(const QString& job, const QString& destination, const QString& message,
        FailureCause cause = FailureCause::unknown);
    // "<job> is waiting" / `reason`: a destination that went away. The destination monitor and a run's
    // ending both post it, under one identifier per job and destination, so that one absence shows one
    // notice.
    void offline(const QString& job, const QString& destination, const QString& reason);
    // "Restore finished" / "<count> items restored to <destination>.".
    void restore(const QString& destination, qint64 files);
    // "A scheduled backup was missed" / "<job> to <destination> was due <date>. ...".
    void missed(const QString& job, const QString& destination, const QDateTime& date);

    // A new identifier for a notice that stays separate from every other: a random UUID in upper case.
    static QString freshIdentifier();

Q_SIGNALS:
    void authorizedChanged(bool authorized);

private Q_SLOTS:
    void onNotificationClosed(uint id, uint reason);

private:
    struct Notice {
        QString title;
        QString body;
        Urgency urgency = Urgency::normal;
    };

    bool hasBus() const { return m_bus.isConnected(); }
    void setAuthorized(bool authorized);
    void serverChanged(const QString& newOwner);
    void deliver(const QString& identifier, const Notice& notice);
    void keepPending(const QString& identifier, const Notice& notice);
    void sendPending();
    void send(const QString& identifier, const Notice& notice);

    QDBusConnection m_bus;
    bool m_authorized = false;
    // The server's id of each notice still shown, by our identifier, so a repeat replaces it.
    QHash<QString, uint> m_shown;
    // A repeat posted while the server has not yet answered for its identifier waits for that answer,
    // so that it can replace the notice instead of standing beside it. Only the latest repeat is kept.
    QHash<QString, std::optional<Notice>> m_inFlight;
    // Notices waiting for a server, oldest first, one per identifier.
    QList<std::pair<QString, Notice>> m_pending;
};

} // namespace mv

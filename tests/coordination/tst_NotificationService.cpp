/*
 * Checks the notification service by running it against a notification server registered on a
 * private D-Bus bus, then reading back what that server received. Each test builds its own bus,
 * server and service, so no state carries from one test to the next. prepareAuthorized waits until
 * the service has seen the server answer, which lets a test expect each post to reach the server.
 * Other tests post before any server exists, or while one is gone, to pin what is queued,
 * coalesced or dropped. The cause texts come from noticeCause, fed with failure kinds the rsync
 * engine itself assigns.
 */
#include "coordination/NoticeCause.h"
#include "coordination/NotificationService.h"
#include "engine/transfer/RsyncTransfer.h"
#include "support/IntegrationTimeout.h"
#include "support/NotificationServer.h"
#include "support/PrivateBus.h"

#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

using mv::NotificationService;
using mv::test::NotificationServer;
using mv::test::PrivateBus;

namespace {

// The kind the engine gives a failed rsync run whose error lines were `errors`.
mv::FailureCause kindOf(const QStringList& errors, int exitCode = 23)
{
    // Only the exit code and the error lines are filled in, and the verdict is asked for the
    // backup purpose. The cause the engine gives is the kind the notice test expects, so a change
    // in the engine's classification shows up here. With the default code of 23, kindOf({ "…No
    // space left on device (28)" }) yields the kind whose words are "The destination is full".
    mv::RsyncOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.findings.errors = errors;
    return mv::RsyncTransfer::failureOf(
        outcome, mv::RsyncVerdict::of(outcome, mv::RsyncVerdict::Purpose::backup))
        .cause;
}

} // namespace

// Registering FailureCause as a metatype lets it be a QTest data column, read by
// addColumn<FailureCause> and QFETCH below.
Q_DECLARE_METATYPE(mv::FailureCause)

// Counts NotificationClosed signals arriving on a connection.
class ClosedListener : public QObject {
    Q_OBJECT
public:
    // The empty service name matches a NotificationClosed signal from any sender on that path and
    // interface. The slot's two uint parameters match the signal's id and reason, which is what
    // the SLOT() string lookup needs.
    explicit ClosedListener(QDBusConnection bus)
    {
        bus.connect({}, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "NotificationClosed", this, SLOT(onClosed(uint, uint)));
    }
    // Left public so tests can poll it with MV_TRY_COMPARE after closing a notice.
    int count = 0;
public Q_SLOTS:
    void onClosed(uint, uint) { ++count; }
};

class tst_NotificationService : public QObject {
    Q_OBJECT

private:
    // A service that has seen the server answer.
    static void prepareAuthorized(NotificationService& service)
    {
        // The authorized state arrives with the server's answer over the bus, so it is polled
        // rather than checked once.
        service.prepare();
        MV_TRY_VERIFY(service.authorized());
    }

private Q_SLOTS:
    // Fixing the default locale keeps the expected "1,234" and "Dec 9, 2026" stable on any
    // machine. The time in the missed row is still built through QLocale, so it follows this
    // locale's short format.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The notice column chooses which service call the test makes; title and body are the exact
    // texts the server must receive.
    void noticesCarryExactTexts_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("failure") << "failure"
                                 << "Documents could not finish"
                                 << "Documents could not be copied to Backup SSD. Permission denied.";
        QTest::newRow("restore of 1234") << "restore1234"
                                         << "Restore finished"
                                         << "1,234 items restored to /Users/me/Restored.";
        // The expected body keeps "1 items", so a count of one gets the same wording as any other
        // count.
        QTest::newRow("restore of 1") << "restore1"
                                      << "Restore finished"
                                      << "1 items restored to /tmp/r.";
        QTest::newRow("missed") << "missed"
                                << "A scheduled backup was missed"
                                << "Documents to Backup SSD was due Dec 9, 2026 "
                + QLocale().toString(QTime(8, 21), QLocale::ShortFormat)
                + ". Marrowvale will run it at the next opportunity.";
        QTest::newRow("post") << "post"
                              << "Photos is backed up"
                              << "12 MB copied to NAS in 1m 2s.";
    }
    void noticesCarryExactTexts()
    {
        QFETCH(QString, notice);
        QFETCH(QString, title);
        QFETCH(QString, body);
        PrivateBus bus;
        NotificationServer server(bus);
        QVERIFY(server.isRegistered());
        NotificationService service(bus.connection());
        prepareAuthorized(service);

        // The failure message passed in is a raw rsync line, but the expected body ends in
        // "Permission denied.", the words for its cause kind rather than the line itself.
        if (notice == "failure")
            service.failure("Documents", "Backup SSD",
                R"(rsync: [Receiver] mkdir "/media/ana/Backup SSD/Documents" failed: Permission denied (13))",
                mv::FailureCause::permissionDenied);
        else if (notice == "restore1234")
            service.restore("/Users/me/Restored", 1234);
        else if (notice == "restore1")
            service.restore("/tmp/r", 1);
        else if (notice == "missed")
            service.missed("Documents", "Backup SSD", QDateTime(QDate(2026, 12, 9), QTime(8, 21)));
        else
            service.post(title, body, "success-1");

        // Delivery goes over the bus, so the count is polled until the notice arrives.
        MV_TRY_COMPARE(server.notices().size(), 1);
        const auto received = server.notices().first();
        QCOMPARE(received.title, title);
        QCOMPARE(received.body, body);
        QCOMPARE(received.appName, QStringLiteral("Marrowvale"));
        QCOMPARE(received.appIcon, QStringLiteral("marrowvale"));
        // Under the freedesktop notification hints, urgency 2 is critical and is used only for
        // failures; every other notice uses 1, normal.
        QCOMPARE(received.hints.value("urgency"), QVariant::fromValue(uchar(notice == "failure" ? 2 : 1)));
        // A replacesId of 0 asks the server for a new notice, and an expireTimeout of -1 leaves
        // its display time to the server.
        QCOMPARE(received.replacesId, 0u);
        QCOMPARE(received.hints.value("suppress-sound").toBool(), true);
        QCOMPARE(received.hints.value("desktop-entry").toString(), "marrowvale");
        QCOMPARE(received.expireTimeout, -1);
    }

    // A fixed identifier replaces the notice still shown; fresh identifiers and closed notices do not.
    void fixedIdentifierReplacesTheShownNotice()
    {
        PrivateBus bus;
        NotificationServer server(bus);
        NotificationService service(bus.connection());
        prepareAuthorized(service);

        service.post("Documents is waiting", "first", "offline-Documents-SSD");
        MV_TRY_COMPARE(server.notices().size(), 1);
        // The id is the one the server assigned, which the service must learn before it can ask
        // for a replacement.
        const uint shownId = server.notices()[0].id;
        service.post("Documents is waiting", "second", "offline-Documents-SSD");
        MV_TRY_COMPARE(server.notices().size(), 2);
        QCOMPARE(server.notices()[1].replacesId, shownId);

        // Failures carry no fixed identifier, so each one is a fresh notice with its own server
        // id.
        service.failure("Documents", "SSD", "a");
        service.failure("Documents", "SSD", "b");
        MV_TRY_COMPARE(server.notices().size(), 4);
        QCOMPARE(server.notices()[2].replacesId, 0u);
        QCOMPARE(server.notices()[3].replacesId, 0u);
        QVERIFY(server.notices()[2].id != server.notices()[3].id);

        ClosedListener closed(bus.connection());
        // Closing the shown notice makes the service forget its id, so the next post under that
        // identifier is new, which is why replacesId is 0 below.
        server.close(shownId);
        MV_TRY_COMPARE(closed.count, 1); // the service heard it on the same connection, first
        service.post("Documents is waiting", "third", "offline-Documents-SSD");
        MV_TRY_COMPARE(server.notices().size(), 5);
        QCOMPARE(server.notices()[4].replacesId, 0u);

        // Repeats posted before the server has answered the first still replace it; the latest is shown.
        service.post("Photos is waiting", "first", "offline-Photos-NAS");
        // Three posts in a row grow the count by only two. The first goes out, and the later two
        // wait for its id; only the latest of them is sent, as a replacement.
        service.post("Photos is waiting", "second", "offline-Photos-NAS");
        service.post("Photos is waiting", "third", "offline-Photos-NAS");
        MV_TRY_COMPARE(server.notices().size(), 7);
        // Once the bus has settled no further message can arrive, so a count that stays at 7
        // proves the middle post was dropped rather than delayed.
        QVERIFY(server.settle(bus.connection()));
        QCOMPARE(server.notices().size(), 7);
        QCOMPARE(server.notices()[5].replacesId, 0u);
        QCOMPARE(server.notices()[6].replacesId, server.notices()[5].id);
        QCOMPARE(server.notices()[6].body, "third");
    }

    // A failure's notice says why in a few words: the words for the kind the engine gave the failure, from
    // a line of rsync or ssh or from rsync's status, or the first of the program's own sentences.
    void failureCauseInAFewWords_data()
    {
        using mv::FailureCause;
        // Each row gives the message, the kind the engine assigned to it, and the short cause the
        // notice must show.
        QTest::addColumn<QString>("message");
        QTest::addColumn<FailureCause>("kind");
        QTest::addColumn<QString>("cause");
        const QString denied
            = R"(rsync: [Receiver] mkdir "/media/ana/Backup SSD/Documents" failed: Permission denied (13))";
        QTest::newRow("rsync, system error") << denied << kindOf({ denied }) << "Permission denied";
        const QString full = "rsync: write failed: No space left on device (28)";
        QTest::newRow("rsync, full") << full << kindOf({ full }) << "The destination is full";
        const QString quota
            = R"(rsync: [receiver] write failed on "/srv/ana/big.bin": Disk quota exceeded (122))";
        // A quota error is paired with exit code 11 here, while most rsync lines use the default
        // 23.
        QTest::newRow("rsync, quota used up")
            << quota << kindOf({ quota }, 11) << "Your quota at the destination is used up";
        const QString quotaBefore32
            = R"(rsync: write failed on "/srv/ana/big.bin": Disk quota exceeded (122))";
        // The line without the bracketed role tag must yield the same words as the tagged one.
        QTest::newRow("rsync 3.1, quota used up")
            << quotaBefore32 << kindOf({ quotaBefore32 }, 11) << "Your quota at the destination is used up";
        const QString readOnly
            = R"(rsync: [receiver] mkstemp "/media/ana/SSD/a.txt" failed: Read-only file system (30))";
        QTest::newRow("rsync, read only")
            << readOnly << kindOf({ readOnly }) << "The destination is read only";
        const QString missing
            = R"(rsync: [sender] change_dir "/home/ana/Documents" failed: No such file or directory (2))";
        QTest::newRow("missing folder") << missing << kindOf({ missing }) << "A file or folder is missing";
        const QString refused = "ssh: connect to host nas.local port 22: Connection refused";
        // Lines from ssh are paired with exit code 255.
        QTest::newRow("ssh refused") << refused << kindOf({ refused }, 255)
                                     << "The server refused the connection";
        const QString noAnswer = "ssh: connect to host nas.local port 22: Connection timed out";
        QTest::newRow("ssh timed out")
            << noAnswer << kindOf({ noAnswer }, 255) << "The server did not answer";
        QTest::newRow("host key") << "Host key verification failed."
                                  << kindOf({ "Host key verification failed." }, 255)
                                  << "The server's key is not trusted";
        const QStringList lost = { "rsync: connection unexpectedly closed (0 bytes received so far) [sender]",
            "rsync: [sender] write error: Broken pipe (32)" };
        // The kind comes from both lines together with exit code 12, while the message shown is
        // only the first line.
        QTest::newRow("connection lost") << lost.first() << kindOf(lost, 12) << "The connection was lost";
        // With no error lines, the kind comes from the exit status alone, and the message is the
        // program's own sentence.
        QTest::newRow("rsync code") << "Some files could not be transferred (rsync code 23)." << kindOf({})
                                    << "Some files could not be copied";
        // An exit code with no words of its own keeps the sentence, minus its final period.
        QTest::newRow("bare exit code")
            << "rsync exited with code 35." << kindOf({}, 35) << "rsync exited with code 35";
        // For an unknown kind, the first sentence of the message is kept and its period dropped.
        QTest::newRow("own sentences")
            << "Mirror would delete 2 items at Docs SSD. Open the dashboard to review and confirm."
            << FailureCause::unknown << "Mirror would delete 2 items at Docs SSD";
        // A colon does not end the sentence, so the whole first sentence is kept.
        QTest::newRow("own words naming a cause")
            << "The destination ran out of space: the file “a.bin” could not be written."
            << FailureCause::unknown
            << "The destination ran out of space: the file “a.bin” could not be written";
        // A path is shortened to its last name in straight quotes, and text after the line break
        // is dropped.
        QTest::newRow("own words with a path")
            << "The folder /home/ana/Documents/Projects/ could not be read.\nSecond line"
            << FailureCause::unknown << R"(The folder "Projects" could not be read)";
        // 200 characters become 79 plus the ellipsis U+2026, 80 characters in all.
        QTest::newRow("long") << QString(200, u'x') << FailureCause::unknown
                              << QString(79, u'x') + QChar(0x2026);
        // An empty message with an unknown kind falls back to a fixed sentence.
        QTest::newRow("nothing") << "" << FailureCause::unknown << "The cause is not known";
    }
    void failureCauseInAFewWords()
    {
        QFETCH(QString, message);
        QFETCH(mv::FailureCause, kind);
        QTEST(mv::noticeCause(kind, message), "cause");
    }

    // Notices posted before a notification server is there wait for it, in order, one per identifier,
    // and reach it once it comes (a login where the program starts before the desktop's daemon).
    void noticesWaitForALateServer()
    {
        PrivateBus bus;
        NotificationService service(bus.connection());
        // With no server on the bus, prepare gets no answer and every post below is queued.
        service.prepare();
        service.failure("Documents", "Backup SSD", "Permission denied (13)");
        service.post("Documents is waiting", "first", "offline-Documents-SSD");
        service.restore("/tmp/r", 3);
        // This repeat removes the queued "first" and goes to the back, which is why it arrives
        // after the restore notice.
        service.post("Documents is waiting", "second", "offline-Documents-SSD");
        // Nothing has answered yet, so the service is still not authorized.
        QVERIFY(!service.authorized());

        NotificationServer server(bus);
        QVERIFY(server.isRegistered());
        MV_TRY_COMPARE(server.notices().size(), 3);
        QVERIFY(service.authorized());
        QCOMPARE(server.notices()[0].title, "Documents could not finish");
        QCOMPARE(server.notices()[0].hints.value("urgency"), QVariant::fromValue(uchar(2)));
        QCOMPARE(server.notices()[1].title, "Restore finished");
        QCOMPARE(server.notices()[2].body, "second");
        // After settling, the count still being 3 shows that nothing extra was queued.
        QVERIFY(server.settle(bus.connection()));
        QCOMPARE(server.notices().size(), 3);
    }

    // Without a server for long, only the latest notices are kept for it.
    void aLateServerGetsTheLatestNotices()
    {
        PrivateBus bus;
        NotificationService service(bus.connection());
        // Each post has a fresh identifier, so none replaces another. Only the pendingLimit newest
        // are kept, so the first three are dropped and the server's first body is "3".
        const int posted = int(NotificationService::pendingLimit) + 3;
        for (int i = 0; i < posted; ++i)
            service.post("Photos is backed up", QString::number(i), NotificationService::freshIdentifier());

        NotificationServer server(bus);
        MV_TRY_COMPARE(server.notices().size(), int(NotificationService::pendingLimit));
        QCOMPARE(server.notices().first().body, "3");
        QCOMPARE(server.notices().last().body, QString::number(posted - 1));
    }

    // A daemon that goes away and comes back (restarted) gets what was posted meanwhile; the notices the
    // old one showed went with it, so a repeat is a new notice.
    void aRestartedServerGetsWhatWasPostedMeanwhile()
    {
        PrivateBus bus;
        NotificationService service(bus.connection());
        // The spy counts authorization changes: one when the first server answers, one when it
        // leaves.
        QSignalSpy changes(&service, &NotificationService::authorizedChanged);
        {
            NotificationServer first(bus);
            prepareAuthorized(service);
            service.post("Documents is waiting", "first", "offline-Documents-SSD");
            MV_TRY_COMPARE(first.notices().size(), 1);
        }
        // The first server is destroyed at the end of the block, so the second change has to be
        // the loss of authorization.
        MV_TRY_COMPARE(changes.size(), 2);
        QCOMPARE(service.authorized(), false);
        service.post("Documents is waiting", "second", "offline-Documents-SSD");
        service.missed("Documents", "SSD", QDateTime::currentDateTime());

        NotificationServer server(bus);
        MV_TRY_COMPARE(server.notices().size(), 2);
        QCOMPARE(server.notices()[0].body, "second");
        // The old server's notices went with it, so the queued repeat is sent as new rather than
        // as a replacement.
        QCOMPARE(server.notices()[0].replacesId, 0u);
        QCOMPARE(server.notices()[1].title, "A scheduled backup was missed");

        service.post("Documents is waiting", "third", "offline-Documents-SSD");
        MV_TRY_COMPARE(server.notices().size(), 3);
        // Replacement resumes with the id the new server assigned.
        QCOMPARE(server.notices()[2].replacesId, server.notices()[0].id);
    }

    void withoutSessionBusNothingHappens()
    {
        PrivateBus bus;
        NotificationServer server(bus);
        const QString name = QStringLiteral("no-bus");
        {
            // The connection points at a socket that does not exist. It is given a name so it can
            // be disconnected after the service is destroyed.
            NotificationService service(
                QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name));
            service.prepare();
            service.requestAuthorization();
            // No question went out, so no answer can ever authorize the service.
            QVERIFY(service.findChildren<QDBusPendingCallWatcher*>().isEmpty());
            QCOMPARE(service.authorized(), false);
            service.post("t", "b", "x");
            service.missed("Documents", "SSD", QDateTime::currentDateTime());
        }
        QDBusConnection::disconnectFromBus(name);
        // Settling the private bus and finding no notices shows that nothing from the broken
        // connection reached the server.
        QVERIFY(server.settle(bus.connection()));
        QVERIFY(server.notices().isEmpty());
    }
};

// The test runs with a QCoreApplication, with no GUI, which still supplies the event loop that
// D-Bus replies need.
QTEST_GUILESS_MAIN(tst_NotificationService)
#include "tst_NotificationService.moc"

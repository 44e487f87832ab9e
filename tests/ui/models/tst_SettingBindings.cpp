/*
 * Tests the settings page's bindings and texts against a ConfigurationStore run on a ManualClock
 * inside a temporary support folder. The binding tests write through a SettingBinding or
 * BandwidthBinding and count ConfigurationStore::changed with a QSignalSpy. They then move the
 * clock past the 250 ms save debounce and read config.json back through savedSettings, so nothing
 * reaches the file until the clock is advanced. The reset test drives writeSetting and
 * resetSettings directly. The other slots are data-driven checks of SettingsTexts functions, one
 * of which reads an environment variable that each row sets and then clears.
 */
#include "model/ConfigurationStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "ui/models/settings/SettingBinding.h"
#include "ui/models/settings/SettingsTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtTest>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// The settings as config.json holds them.
QJsonObject savedSettings(const test::TempSupportDir& support)
{
    // A missing or unparsable file gives a null document, whose empty object yields an empty
    // "settings" object. Lookups in it then read as 0 or as absent, which is what the tests before
    // the debounce rely on.
    return QJsonDocument::fromJson(test::TempDir::read(support.filePath("config.json")))
        .object()
        .value("settings")
        .toObject();
}

} // namespace

class tst_SettingBindings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A write is the field, then the stamp (each announced), then a debounced save; writing the value already
    // stored still stamps and saves.
    void writeStampsAndSavesEvenUnchanged_data()
    {
        // The test takes 3 as the value a fresh store already holds for retryAttempts, so true
        // writes that same value and false writes a different one, 5.
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("a new value") << false;
        QTest::newRow("the stored value") << true;
    }
    void writeStampsAndSavesEvenUnchanged()
    {
        QFETCH(bool, unchanged);
        test::TempSupportDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // Moving the clock an hour ahead of the store's creation means a matching updatedAt can
        // only come from the write's own stamp.
        clock.advance(1h);
        // The spy starts after construction, so it counts only the signals caused by the write
        // below.
        QSignalSpy changes(&store, &ConfigurationStore::changed);
        const SettingBinding<qint64> retries(store, clock, &AppSettings::retryAttempts);
        retries.set(unchanged ? 3 : 5);
        QCOMPARE(retries.get(), unchanged ? 3 : 5);
        // Two announcements come from one write, the field and then the stamp, even when the
        // written value equals the stored one.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(store.config().updatedAt, clock.now());
        // Right after the write the save is only scheduled; the file is written once the 250 ms
        // below have passed.
        QVERIFY(store.hasPendingSave());
        clock.advance(250ms);
        // The file holds the written value in both rows, so an unchanged write still reaches disk.
        QCOMPARE(savedSettings(support).value("retryAttempts").toInteger(), unchanged ? 3 : 5);
    }

    // Three clicks within the debounce: three stamps, six announcements, one file write of the last value.
    void burstOfWritesIsOneSave()
    {
        test::TempSupportDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        QSignalSpy changes(&store, &ConfigurationStore::changed);
        // Counts how many of the changed signals actually moved updatedAt, which separates stamp
        // announcements from field announcements.
        int stamps = 0;
        QDateTime stamped = store.config().updatedAt;
        connect(&store, &ConfigurationStore::changed, this, [&] {
            // std::exchange returns the previous stamp and stores the current one; the right-hand
            // operand names the variable itself, so it already holds the new stamp. The count
            // rises only when the two differ.
            if (std::exchange(stamped, store.config().updatedAt) != stamped)
                ++stamps;
        });
        const SettingBinding<qint64> concurrent(store, clock, &AppSettings::maxConcurrentJobs);
        // The writes land 50 ms apart, 150 ms in all. Each write gets its own later stamp, and
        // each one pushes the pending save back.
        for (int value : { 3, 4, 1 }) {
            clock.advance(50ms);
            concurrent.set(value);
        }
        // 6 = 3 writes × (field + stamp).
        QCOMPARE(changes.size(), 6);
        QCOMPARE(stamps, 3);
        // No file exists yet, so neither constructing the store nor the writes saved anything
        // immediately.
        QVERIFY(!QFileInfo::exists(support.filePath("config.json")));
        // 249 ms after the last write, and 399 ms after the first, there is still no file, so the
        // debounce is measured from the most recent write.
        clock.advance(249ms);
        QVERIFY(!QFileInfo::exists(support.filePath("config.json")));
        clock.advance(1ms);
        // Only the last of the three values is saved.
        QCOMPARE(savedSettings(support).value("maxConcurrentJobs").toInteger(), 1);
    }

    // "Off" is no limit at all, never a stored 0; a value is stored as given; no stored limit reads as 0.
    void bandwidthOffStoresNoLimit()
    {
        test::TempSupportDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // Unlike SettingBinding, the bandwidth binding names no field; it maps the optional limit
        // to and from a plain number.
        const BandwidthBinding bandwidth(store, clock);
        // An absent limit reads as 0.
        QCOMPARE(bandwidth.get(), 0);
        bandwidth.set(25600);
        // A non-zero value is stored unchanged in the optional.
        QCOMPARE(store.config().settings.bandwidthLimitKBps, std::optional<qint64>(25600));
        clock.advance(250ms);
        QCOMPARE(savedSettings(support).value("bandwidthLimitKBps").toInteger(), 25600);
        bandwidth.set(0);
        // Writing 0 clears the optional instead of storing 0.
        QCOMPARE(store.config().settings.bandwidthLimitKBps, std::nullopt);
        QCOMPARE(bandwidth.get(), 0);
        clock.advance(250ms);
        // The key is dropped from config.json entirely, rather than being written as 0 or null.
        QVERIFY(!savedSettings(support).contains("bandwidthLimitKBps"));
    }

    // The reset puts every preference back and keeps the jobs.
    void resetRestoresDefaultsAndKeepsJobs()
    {
        test::TempSupportDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // The job is added before any setting changes, so the test can check that the reset leaves
        // it alone.
        BackupJob job = BackupJob::create(clock.now());
        job.name = "Docs";
        store.addJob(job);
        // writeSetting applies several field changes in one call, so every one of them must be
        // undone by the reset.
        writeSetting(store, clock, [](AppSettings& settings) {
            settings.appearance = AppearancePreference::dark;
            settings.rsyncPath = "/opt/rsync";
            settings.googleClientID = "cid";
            settings.notifyMissed = false;
            settings.bandwidthLimitKBps = 1024;
        });
        // The minute's gap makes the reset's stamp distinct from the stamp left by writeSetting.
        clock.advance(1min);
        resetSettings(store, clock);
        // Every preference equals a default-constructed AppSettings, including the bandwidth
        // limit, which returns to no limit.
        QCOMPARE(store.config().settings, AppSettings {});
        QCOMPARE(store.config().updatedAt, clock.now());
        QCOMPARE(store.config().jobs.size(), 1);
        QCOMPARE(store.config().jobs.first().name, "Docs");
        // The reset schedules a debounced save just as a write does.
        QVERIFY(store.hasPendingSave());
    }

    void googleClientDetail_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<QString>("detail");
        // When not configured, the client ID is ignored and the text points to the file and to
        // importing.
        QTest::newRow("not configured")
            << false << "abc"
            << "Not configured. Add ~/Documents/Marrowvale/google-oauth-client.json "
               "or import the JSON.";
        QTest::newRow("short, whole") << true << "abc"
                                      << "Configured · …abc";
        // Up to 24 characters the ID is shown whole after the ellipsis.
        QTest::newRow("exactly 24, whole") << true << "123456789012345678901234"
                                           << "Configured · …123456789012345678901234";
        // A 34-character ID loses its first 10 characters and keeps the last 24.
        QTest::newRow("longer, last 24") << true << "cid-123.apps.googleusercontent.com"
                                         << "Configured · …ps.googleusercontent.com";
    }
    void googleClientDetail()
    {
        QFETCH(bool, configured);
        QFETCH(QString, clientID);
        QFETCH(QString, detail);
        QCOMPARE(SettingsTexts::googleClientDetail(configured, clientID), detail);
    }

    // The tab the page opens on: the variable as it stands whenever it is set, General otherwise.
    void initialTab_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("tab");
        // With the variable unset the page opens on "general".
        QTest::newRow("unset") << false << QByteArray() << "general";
        QTest::newRow("backup") << true << QByteArray("backup") << "backup";
        // The value is used untrimmed and unchecked, so a leading space survives.
        QTest::newRow("untrimmed") << true << QByteArray(" alerts") << " alerts";
        // A variable that is set but empty gives an empty tab name, not "general".
        QTest::newRow("empty") << true << QByteArray("") << "";
    }
    void initialTab()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, variable);
        QFETCH(QString, tab);
        // Each row sets or clears the variable itself, because rows run one after another in the
        // same process.
        if (set)
            qputenv("MARROWVALE_DEBUG_SETTINGS_TAB", variable);
        else
            qunsetenv("MARROWVALE_DEBUG_SETTINGS_TAB");
        QCOMPARE(SettingsTexts::initialTab(), tab);
        // Clearing the variable afterwards keeps this row's value from reaching later tests.
        qunsetenv("MARROWVALE_DEBUG_SETTINGS_TAB");
    }

    // The detail says what the switch does, never its state; only an autostart entry that disagrees with
    // the switch is told.
    void launchAtLoginDetail_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("detail");
        // Every row starts with this sentence; a warning sentence is appended only when the switch
        // and the autostart entry disagree.
        const QString does = QStringLiteral("Runs the tray program when you sign in.");
        QTest::newRow("on") << true << true << does;
        QTest::newRow("off") << false << false << does;
        QTest::newRow("on, entry missing")
            << true << false << does + " Its autostart entry is missing, so the system does not start it.";
        // With the switch off and an entry left behind, the system still starts the program, and
        // the detail says so.
        QTest::newRow("off, entry left")
            << false << true << does + " Its autostart entry is still there, so the system still starts it.";
    }
    void launchAtLoginDetail()
    {
        QFETCH(bool, switchedOn);
        QFETCH(bool, registered);
        QFETCH(QString, detail);
        QCOMPARE(SettingsTexts::launchAtLoginDetail(switchedOn, registered), detail);
    }

    // Sentences about the system name no system: the prose reads the same on every one.
    void textsAboutTheSystem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("appearance")
            << SettingsTexts::appearanceDetail()
            << "Both appearances are designed separately. System follows the system's own light or dark "
               "setting.";
        // Index 2 is the "alerts" tab in the order checked by smallTexts.
        QTest::newRow("notifications") << SettingsTexts::tabs().at(2).subtitle
                                       << "The system's own notifications. Routine short copies stay quiet.";
    }
    void textsAboutTheSystem()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
        // Beyond the exact wording, the text must not contain the running system's product name.
        QVERIFY(!text.contains(QSysInfo::prettyProductName()));
    }

    void smallTexts()
    {
        // An empty version falls back to 1.0.
        QCOMPARE(SettingsTexts::versionLine(""), "Marrowvale 1.0");
        QCOMPARE(SettingsTexts::versionLine("2.4"), "Marrowvale 2.4");
        // With no rsync path found, the text tells the user how to install it.
        QCOMPARE(SettingsTexts::rsyncPathText(std::nullopt),
            "Not found. Install rsync with your package manager.");
        QStringList tags;
        for (const SettingsTab& tab : SettingsTexts::tabs())
            tags << tab.tag;
        // The tab tags come back in the page's order.
        QCOMPARE(tags, (QStringList { "general", "backup", "alerts", "google", "advanced" }));
    }
};

// Nothing here needs a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(tst_SettingBindings)
#include "tst_SettingBindings.moc"

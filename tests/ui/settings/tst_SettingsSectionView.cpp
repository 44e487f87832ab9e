/*
 * Tests the Settings page on a real state hub built by AppStateHarness, with its open panels and
 * reveals recorded by RecordingPrompts instead of shown. Most tests make a fresh Page, apply any
 * settings to the hub before Page::build, open a tab by index (0 General, 1 Backup, 2 Alerts, 3
 * Google, 4 Advanced) and drive its controls by mouse, keys or direct calls. Each then checks what
 * the action left behind: the stored settings, config.json on disk, the row details, the banner,
 * the autostart entry, the palette or the fake Google server. The screenshot rows share one page,
 * kept from the first row until cleanupTestCase.
 */
#include "coordination/AppState.h"
#include "model/ConfigurationStore.h"
#include "platform/AutostartEntry.h"
#include "support/EnumCompare.h"
#include "support/ExecutableScript.h"
#include "support/FakeGoogleServer.h"
#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/FocusProbe.h"
#include "support/ui/ModalKeys.h"
#include "support/ui/RecordingPrompts.h"
#include "support/ui/Screenshots.h"
#include "support/ui/SegmentContrast.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/dashboard/DashboardViewHarness.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/settings/AdvancedSettingsTab.h"
#include "ui/settings/BackupSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/GoogleSettingsTab.h"
#include "ui/settings/NotificationSettingsTab.h"
#include "ui/settings/SettingsSectionView.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <memory>

using namespace mv;

namespace {

// The shared wait bound, passed as milliseconds to QTest::qWaitFor and QSignalSpy::wait below.
const int generous = int(test::integrationTimeout.count());

// The settings page on a real state hub, at the size the dashboard gives it.
struct Page {
    // Settings given to the hub take effect only if set before build(), since build() creates the
    // state from them.
    test::AppStateHarness hub;
    // Tests set openPath before a click to answer the next open panel, and read openRequests and
    // revealed afterwards.
    test::RecordingPrompts prompts;
    // Optional so that the view is made only once the hub exists, because it is built from
    // hub.context().
    std::optional<SettingsSectionView> view;

    // Builds the hub only if it has no state yet, then makes and shows the view; a second call
    // would replace the view.
    void build()
    {
        if (!hub.state)
            hub.build();
        view.emplace(hub.context(), prompts);
        // Layout checks such as row heights and wrapped details depend on this width.
        view->resize(780, 620);
        view->show();
    }
    ConfigurationStore& store() { return hub.state->store(); }
    // Read after each action, so it reflects whatever the store holds at that moment.
    const AppSettings& settings() { return store().config().settings; }
    // The document as config.json holds it once the pending save has been written.
    QJsonObject saved()
    {
        // The path is taken before waiting, so only the file's contents depend on the save.
        const QString path = hub.support.filePath("config.json");
        // Waits for the store to finish its pending save; if it does not within the bound, an
        // empty object is returned, so later comparisons against it fail instead of reading an
        // older file.
        if (!QTest::qWaitFor([this] { return !store().hasPendingSave(); }, generous))
            return {};
        return QJsonDocument::fromJson(test::TempDir::read(path)).object();
    }
};

// Runs /usr/bin/rsync --version and returns "v" plus the first x.y.z after "version": output with
// "version 3.2.7" gives "v3.2.7". With no match the capture is empty and the result is just "v".
QString installedRsyncVersion()
{
    QProcess rsync;
    rsync.start("/usr/bin/rsync", { "--version" });
    rsync.waitForFinished();
    return "v"
        + QRegularExpression(R"(version\s+(\d+\.\d+\.\d+))")
              .match(QString::fromUtf8(rsync.readAll()))
              .captured(1);
}

// A client file in the shape the import reads: an "installed" object holding client_id and
// client_secret. clientFile("cid", "  ") gives the blank-secret row.
QByteArray clientFile(const QString& id, const QString& secret)
{
    return QJsonDocument(
        QJsonObject { { "installed", QJsonObject { { "client_id", id }, { "client_secret", secret } } } })
        .toJson();
}

// Fails the calling test if the widget is hidden, since a click on a hidden widget would prove
// nothing; otherwise clicks its centre.
void click(QWidget* widget)
{
    QVERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The button of the open message box titled `title`.
QAbstractButton* boxButton(const QString& title)
{
    // No modal widget, or a modal that is not a QMessageBox, gives nullptr.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return nullptr;
    // Matches the visible button text exactly, such as "Reset Settings" or "Cancel"; no match
    // returns nullptr.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

class tst_SettingsSectionView : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // The page shared by every screenshots row: made on the first row, freed in cleanupTestCase.
    std::unique_ptr<Page> m_gallery;

private Q_SLOTS:
    void initTestCase()
    {
        // The autostart entry of these tests lives here, apart from any other test's.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // Runs after every test, so a row that named a tab does not open the next test's page on it.
    void cleanup() { qunsetenv("MARROWVALE_DEBUG_SETTINGS_TAB"); }

    // The page opens on the tab the environment names, on General without it, and on the first tab for a
    // name no tab has; the dashboard shows it as its Settings section.
    void opensOnTheNamedTab_data()
    {
        QTest::addColumn<QByteArray>("variable");
        // The index of the tab expected to be current.
        QTest::addColumn<int>("shown");
        QTest::newRow("unset") << QByteArray() << 0;
        QTest::newRow("backup") << QByteArray("backup") << 1;
        QTest::newRow("google") << QByteArray("google") << 3;
        // "printing" names no tab, so the page falls back to index 0.
        QTest::newRow("no such tab") << QByteArray("printing") << 0;
    }
    void opensOnTheNamedTab()
    {
        QFETCH(QByteArray, variable);
        QFETCH(int, shown);
        // The unset row leaves the variable out entirely; cleanup has removed any earlier value.
        if (!variable.isEmpty())
            qputenv("MARROWVALE_DEBUG_SETTINGS_TAB", variable);
        // The full dashboard, so the page is found as the Settings section's child rather than
        // made directly.
        test::DashboardViewHarness dashboard;
        dashboard.build();
        dashboard.model.setSection(DashboardSection::settings);
        auto* page = dashboard.view->sectionView()->findChild<SettingsSectionView*>();
        QVERIFY(page);
        QCOMPARE(page->tabWidget()->currentIndex(), shown);
        // tab() reports the variable as given, "printing" included, even when the index fell back
        // to 0; unset reports "general".
        QCOMPARE(page->tab(), variable.isEmpty() ? QString("general") : QString(variable));
        QCOMPARE(page->tabWidget()->tabText(shown),
            (QStringList { "General", "Backup", "Alerts", "Google", "Advanced" }).at(shown));
    }

    // Every control of the Backup tab writes its setting, stamped, into config.json.
    void backupControlsWriteTheConfiguration_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        // An Undefined value means the key must be absent from the saved settings, since
        // QJsonObject::value returns Undefined for a missing key.
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("mode") << "mode"
                              << "defaultMode" << QJsonValue("mirror");
        QTest::newRow("concurrent runs") << "concurrent"
                                         << "maxConcurrentJobs" << QJsonValue(3);
        // 25 MB/s is 25 × 1024 = 25600 KB/s, the value the End key reaches as the picker's last
        // option.
        QTest::newRow("25 MB/s") << "bandwidth 25"
                                 << "bandwidthLimitKBps" << QJsonValue(25600);
        // Home picks the first option, Off, which leaves no limit stored.
        QTest::newRow("Off") << "bandwidth off"
                             << "bandwidthLimitKBps" << QJsonValue(QJsonValue::Undefined);
        // The expected values assume the hub's defaults: one step down from them gives 2 retries,
        // one step up gives a 40 s delay.
        QTest::newRow("retries") << "retries"
                                 << "retryAttempts" << QJsonValue(2);
        QTest::newRow("delay") << "delay"
                               << "retryDelaySeconds" << QJsonValue(40);
        QTest::newRow("retention") << "retention"
                                   << "historyRetentionDays" << QJsonValue(365);
    }
    void backupControlsWriteTheConfiguration()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        Page page;
        // 5120 KB/s starts the picker away from both ends, so Home and End each change the stored
        // value.
        page.hub.settings([](AppSettings& settings) { settings.bandwidthLimitKBps = 5120; });
        page.build();
        // An old stamp, so that the write's stamp is seen to be new.
        const QDateTime old(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        // The old stamp is written through setConfig, so the later write must replace it for the
        // check below to pass.
        AppConfiguration config = page.store().config();
        config.updatedAt = old;
        page.store().setConfig(config);
        BackupSettingsTab& tab = *page.view->backupTab();
        // Focuses the widget first, then sends it one press and release of the key.
        const auto key_ = [](QWidget* widget, Qt::Key pressed) {
            widget->setFocus();
            QTest::keyClick(widget, pressed);
        };
        if (control == "mode")
            key_(tab.modePicker(), Qt::Key_Down);
        else if (control == "concurrent")
            tab.concurrentRunsStepper()->stepUp();
        else if (control == "bandwidth 25")
            key_(tab.bandwidthPicker(), Qt::Key_End);
        else if (control == "bandwidth off")
            key_(tab.bandwidthPicker(), Qt::Key_Home);
        else if (control == "retries")
            tab.retriesStepper()->stepDown();
        else if (control == "delay")
            tab.retryDelayStepper()->stepUp();
        else if (control == "retention")
            key_(tab.retentionPicker(), Qt::Key_End);
        // The stamp in memory is checked before the file, so a failure tells whether the write or
        // the save went wrong.
        QVERIFY(page.store().config().updatedAt > old);
        const QJsonObject saved = page.saved();
        QVERIFY(!saved.value("updatedAt").toString().startsWith("2020-"));
        // The saved settings object must hold the control's key with the row's value.
        QCOMPARE(saved.value("settings").toObject().value(key), value);
    }

    // The steppers stop at their bounds and move by their step; a stored value none of a picker's options
    // holds selects none and stays stored.
    void steppersStopAtTheirBounds_data()
    {
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("stored");
        // Each row starts the stepper at a value and steps by a count; stored is where it must
        // end. Rows at a bound expect the value unchanged.
        QTest::newRow("concurrent above 4") << "concurrent" << 4 << 1 << 4;
        QTest::newRow("concurrent below 1") << "concurrent" << 1 << -1 << 1;
        QTest::newRow("retries above 5") << "retries" << 5 << 1 << 5;
        QTest::newRow("retries below 0") << "retries" << 0 << -1 << 0;
        QTest::newRow("delay above 300") << "delay" << 300 << 1 << 300;
        QTest::newRow("delay below 10") << "delay" << 10 << -1 << 10;
        // 30 stepped down twice ends at 10, which shows the delay moves by 10 seconds a step.
        QTest::newRow("delay by 10") << "delay" << 30 << -2 << 10;
    }
    void steppersStopAtTheirBounds()
    {
        QFETCH(QString, stepper);
        QFETCH(int, start);
        QFETCH(int, steps);
        QFETCH(int, stored);
        Page page;
        page.hub.settings([&](AppSettings& settings) {
            // All three steppers start from the same value, so the same row data serves whichever
            // one is chosen.
            settings.maxConcurrentJobs = settings.retryAttempts = settings.retryDelaySeconds = start;
            // 2048 KB/s and 60 days are meant to match no option of their pickers, which the
            // checks below depend on.
            settings.bandwidthLimitKBps = 2048;
            settings.historyRetentionDays = 60;
        });
        page.build();
        BackupSettingsTab& tab = *page.view->backupTab();
        // Picks the stepper the row names; any name other than concurrent or retries means the
        // delay stepper.
        QSpinBox* box = stepper == "concurrent" ? tab.concurrentRunsStepper()
            : stepper == "retries"              ? tab.retriesStepper()
                                                : tab.retryDelayStepper();
        box->stepBy(steps);
        const AppSettings& settings = page.settings();
        QCOMPARE(stepper == "concurrent" ? settings.maxConcurrentJobs
                : stepper == "retries"   ? settings.retryAttempts
                                         : settings.retryDelaySeconds,
            stored);
        // The delay stepper shows a seconds suffix, as in "10s"; the others show the bare number.
        QCOMPARE(box->text(), QString::number(stored) + (stepper == "delay" ? "s" : ""));
        // A stored value that no option holds leaves the picker with no current index and the
        // stored value untouched.
        QCOMPARE(tab.bandwidthPicker()->currentIndex(), -1);
        QCOMPARE(tab.retentionPicker()->currentIndex(), -1);
        QCOMPARE(settings.bandwidthLimitKBps, std::optional<qint64>(2048));
        QCOMPARE(settings.historyRetentionDays, 60);
    }

    // One permission request per switch turned on, none per switch turned off.
    void notificationSwitchesAskWhenTurnedOn()
    {
        Page page;
        page.build();
        // Switches 0 and 3 are the ones tied to notifySuccess and notifyMissed, as the checks
        // below show.
        const QList<ToggleSwitch*>& switches = page.view->notificationTab()->switches();
        // The Alerts tab must be current, since click() requires the switch to be visible.
        page.view->tabWidget()->setCurrentIndex(2);
        // The bus is let to settle before counting, so requests made while the page was built are
        // not counted.
        QVERIFY(page.hub.server.settle(page.hub.bus.connection()));
        const int before = page.hub.server.informationRequests();
        // Both switches start on, so these first clicks turn them off and must ask nothing.
        click(switches.at(0));
        click(switches.at(3));
        QVERIFY(!page.settings().notifySuccess);
        QVERIFY(!page.settings().notifyMissed);
        QVERIFY(page.hub.server.settle(page.hub.bus.connection()));
        QCOMPARE(page.hub.server.informationRequests(), before);
        // Turning both on again must add exactly two requests.
        click(switches.at(0));
        click(switches.at(3));
        QVERIFY(page.settings().notifySuccess);
        QVERIFY(page.settings().notifyMissed);
        QVERIFY(page.hub.server.settle(page.hub.bus.connection()));
        QCOMPARE(page.hub.server.informationRequests(), before + 2);
    }

    // "Launch at login" writes and removes the autostart entry. Its detail says what it does, the switch
    // whether it is on; an entry removed behind its back is told.
    void launchAtLoginFollowsTheAutostartEntry()
    {
        Page page;
        page.build();
        GeneralSettingsTab& tab = *page.view->generalTab();
        // The same sentence is expected whether the switch is on or off.
        const QString does = QStringLiteral("Runs the tray program when you sign in.");
        // The entry starts absent because initTestCase pointed XDG_CONFIG_HOME at a fresh
        // directory.
        QVERIFY(!QFileInfo::exists(AutostartEntry::path()));
        QCOMPARE(tab.launchAtLoginRow()->detailLabel()->text(), does);
        QVERIFY(!tab.launchAtLoginSwitch()->isChecked());
        click(tab.launchAtLoginSwitch());
        MV_TRY_VERIFY(page.settings().launchAtLogin);
        QVERIFY(QFileInfo::exists(AutostartEntry::path()));
        QVERIFY(tab.launchAtLoginSwitch()->isChecked());
        QCOMPARE(tab.launchAtLoginRow()->detailLabel()->text(), does);

        // Removes the entry behind the page's back, then asks the program to read it again and
        // waits for that outcome.
        QVERIFY(QFile::remove(AutostartEntry::path()));
        QVERIFY(test::waitForOutcome(page.hub.context().requests.readLoginItemAgain()).value);
        // The switch stays on; only the detail gains the sentence about the missing entry.
        QCOMPARE(tab.launchAtLoginRow()->detailLabel()->text(),
            does + " Its autostart entry is missing, so the system does not start it.");

        // Turning the switch off with the entry already gone leaves the plain detail and, as the
        // last check shows, raises no banner.
        click(tab.launchAtLoginSwitch());
        MV_TRY_VERIFY(!page.settings().launchAtLogin);
        QVERIFY(!QFileInfo::exists(AutostartEntry::path()));
        QCOMPARE(tab.launchAtLoginRow()->detailLabel()->text(), does);
        QCOMPARE(page.hub.context().requests.banner(), std::nullopt);
    }

    // "Dark" darkens the whole application at once, before the configuration is written; "System" gives the
    // desktop's palette back.
    void appearanceAppliesAtOnce()
    {
        Page page;
        page.build();
        // The test connects the request to applyAppearancePreference itself, so the application
        // palette follows the choice.
        connect(&page.hub.context().requests, &ProgramRequests::appearanceChanged, this,
            &applyAppearancePreference);
        const QList<QAbstractButton*>& choices = page.view->generalTab()->appearanceButtons();
        // Expects the test session's desktop palette to be light to begin with.
        QCOMPARE(appearanceOf(QGuiApplication::palette()), Appearance::light);
        // Index 2 is Dark, index 0 System, index 1 Light, matching the rows of
        // chosenAppearanceStandsApart.
        click(choices.at(2));
        QCOMPARE(appearanceOf(QGuiApplication::palette()), Appearance::dark);
        QCOMPARE(page.settings().appearance, AppearancePreference::dark);
        // The palette is already dark while the save is still pending, which shows it was applied
        // before the write.
        QVERIFY(page.store().hasPendingSave());
        QVERIFY(choices.at(2)->isChecked());
        click(choices.at(0));
        QCOMPARE(appearanceOf(QGuiApplication::palette()), Appearance::light);
        QCOMPARE(page.settings().appearance, AppearancePreference::system);
    }

    // A desktop set to a large font: the Appearance segments grow with their titles, none of them cut.
    void appearanceFitsALargeFont()
    {
        const QFont before = QApplication::font();
        // The guard restores the font on every exit, a failed check included, so later tests keep
        // the usual size.
        const auto restore = qScopeGuard([before] { QApplication::setFont(before); });
        QFont large = before;
        // 16 points stands for a large desktop font.
        large.setPointSizeF(16);
        QApplication::setFont(large);
        Page page;
        page.build();
        for (QAbstractButton* choice : page.view->generalTab()->appearanceButtons()) {
            // Each segment must fit its title plus 12 pixels: a title 60 pixels wide needs a
            // segment of at least 72.
            const int needed = choice->fontMetrics().horizontalAdvance(choice->text()) + 12;
            QVERIFY2(choice->width() >= needed,
                qPrintable(
                    QStringLiteral("%1: %2 < %3").arg(choice->text()).arg(choice->width()).arg(needed)));
        }
        // Every row is as tall as its wrapped detail needs, and the rows follow one another without overlap.
        QList<SettingsRow*> rows = page.view->generalTab()->findChildren<SettingsRow*>();
        // findChildren gives no position order, so the rows are sorted by y before neighbours are
        // compared.
        std::sort(rows.begin(), rows.end(),
            [](const SettingsRow* a, const SettingsRow* b) { return a->y() < b->y(); });
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const SettingsRow* row = rows.at(index);
            // totalHeightForWidth at the row's own width accounts for the detail wrapping at that
            // width.
            QVERIFY(row->height() >= row->layout()->totalHeightForWidth(row->width()));
            if (index > 0)
                QVERIFY(rows.at(index - 1)->geometry().bottom() < row->y());
        }
        QVERIFY(test::saveLightAndDark(*page.view, "settings-general-16pt"));
    }

    // The chosen appearance stands apart from the other two in either appearance.
    void chosenAppearanceStandsApart_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("System") << 0;
        QTest::newRow("Light") << 1;
        QTest::newRow("Dark") << 2;
    }
    void chosenAppearanceStandsApart()
    {
        QFETCH(int, chosen);
        Page page;
        page.build();
        const QList<QAbstractButton*>& choices = page.view->generalTab()->appearanceButtons();
        click(choices.at(chosen));
        for (const Appearance appearance : { Appearance::light, Appearance::dark }) {
            // Each appearance is forced on the page alone; an empty verdict means the chosen
            // segment stands apart.
            forceAppearance(&*page.view, appearance);
            const QString verdict = test::chosenSegmentVerdict(choices);
            QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        }
    }

    // Tab goes through General's controls from the top row to the bottom one.
    void generalTabStopsFollowTheRows()
    {
        Page page;
        page.build();
        // The window must be active for the tab walk to move focus through it.
        page.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*page.view));
        GeneralSettingsTab& tab = *page.view->generalTab();
        QList<QWidget*> stops;
        // The walk covers the whole page; only stops inside the General tab are kept.
        for (const test::TabStop& stop : test::walkTabStops(*page.view))
            if (tab.isAncestorOf(stop.widget))
                stops.append(stop.widget);
        // Of the segments, Tab stops at the chosen one; the arrow keys move between them.
        const QList<QAbstractButton*>& appearance = tab.appearanceButtons();
        // One segment is expected checked from the start, the stored appearance.
        const auto chosen = std::find_if(
            appearance.begin(), appearance.end(), [](const QAbstractButton* b) { return b->isChecked(); });
        QVERIFY(chosen != appearance.end());
        // The expected order, top row to bottom, with the chosen appearance segment as its row's
        // only stop.
        const QList<QWidget*> rows { tab.launchAtLoginSwitch(), tab.menuBarIconSwitch(),
            tab.dashboardAtLoginSwitch(), *chosen, tab.globalShortcutSwitch() };
        QCOMPARE(stops, rows);
    }

    // The client import as the user meets it: the banner says how it went, and only a good file changes the
    // client; a refused secret or a cancelled panel change nothing.
    void importGoogleClient_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("refuseSecret");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("detail");
        // The client row's detail whenever no client is configured.
        const QString notConfigured
            = "Not configured. Add ~/Documents/Marrowvale/google-oauth-client.json or import the JSON.";
        // The valid row's detail ends the client ID with an ellipsis in front of its tail.
        QTest::newRow("valid") << clientFile("cid-123.apps.googleusercontent.com", "secret") << false
                               << "Google OAuth client imported. Click Sign In with Google to connect."
                               << "Configured · …ps.googleusercontent.com";
        QTest::newRow("blank secret") << clientFile("cid", "  ") << false
                                      << "That file is not a Google OAuth client JSON file." << notConfigured;
        QTest::newRow("no client section")
            << QByteArray(R"({"other": {}})") << false << "That file is not a Google OAuth client JSON file."
            << notConfigured;
        QTest::newRow("keyring refuses")
            << clientFile("cid", "secret") << true << "The client secret could not be stored in the keyring."
            << notConfigured;
        // An empty file leaves openPath empty, as if the panel were cancelled; no banner is
        // expected.
        QTest::newRow("cancelled") << QByteArray() << false << "" << notConfigured;
    }
    void importGoogleClient()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, refuseSecret);
        QFETCH(QString, banner);
        QFETCH(QString, detail);
        Page page;
        page.build();
        if (refuseSecret)
            page.hub.secrets.refuseStores(GoogleCredentialStore::clientSecret);
        // Writes the row's file into the hub's files and answers the open panel with its path.
        page.prompts.openPath = file.isEmpty() ? QString() : page.hub.files.write("client.json", file);
        GoogleSettingsTab& tab = *page.view->googleTab();
        page.view->tabWidget()->setCurrentIndex(3);
        click(tab.importButton());
        // Exactly one open panel, for a file, with "Import" on its button.
        QCOMPARE(page.prompts.openRequests.size(), 1);
        QCOMPARE(page.prompts.openRequests.first().choose, OpenPanelRequest::Choose::file);
        QCOMPARE(page.prompts.openRequests.first().prompt, "Import");
        if (banner.isEmpty()) {
            QCOMPARE(page.hub.context().requests.banner(), std::nullopt);
        } else {
            MV_TRY_COMPARE(page.hub.context().requests.banner().value_or(QString()), banner);
        }
        QCOMPARE(tab.clientRow()->detailLabel()->text(), detail);
        // Only the valid row's banner begins with "Google", so it alone counts as imported.
        const bool imported = banner.startsWith("Google");
        // The account row appears only once a client is configured.
        QCOMPARE(tab.accountRow()->isVisible(), imported);
        QCOMPARE(page.settings().googleClientID, imported ? "cid-123.apps.googleusercontent.com" : "");
    }

    // Sign in and out against the fake Google server; removing the client brings back the not-configured tab.
    void signInSignOutAndRemove()
    {
        test::FakeGoogleServer server;
        QVERIFY(server.isRunning());
        Page page;
        // The endpoints point at the fake server before build, so the hub's Google traffic reaches
        // it.
        page.hub.endpoints = GoogleEndpoints::at(server.baseUrl());
        page.build();
        page.view->tabWidget()->setCurrentIndex(3);
        GoogleSettingsTab& tab = *page.view->googleTab();
        // A client whose ID and secret are the ones the fake server accepts.
        page.prompts.openPath = page.hub.files.write("client.json",
            clientFile(test::FakeGoogleServer::clientID, test::FakeGoogleServer::clientSecret));
        click(tab.importButton());
        // The sign-in button appears once the import has gone through.
        MV_TRY_VERIFY(tab.signInButton()->isVisible());
        QCOMPARE(tab.accountRow()->detailLabel()->text(), "Not signed in");

        click(tab.signInButton());
        // The sign-in is under way as soon as it is asked for.
        QVERIFY(test::visibleTexts(tab).contains("Waiting for Google…"));
        QVERIFY(!tab.signInButton()->isVisible());
        MV_TRY_VERIFY(tab.signOutButton()->isVisible());
        QVERIFY(!test::visibleTexts(tab).contains("Waiting for Google…"));
        // The account the fake server signs in.
        QCOMPARE(tab.accountRow()->detailLabel()->text(), "person@example.com");
        QVERIFY(test::visibleTexts(tab).contains("Connected"));
        QVERIFY(!tab.signInButton()->isVisible());
        QVERIFY(!tab.errorLabel()->isVisible());
        QVERIFY(test::saveLightAndDark(*page.view, "settings-google-connected"));

        click(tab.signOutButton());
        MV_TRY_VERIFY(tab.signInButton()->isVisible());
        QCOMPARE(tab.accountRow()->detailLabel()->text(), "Not signed in");
        QVERIFY(!tab.signOutButton()->isVisible());

        // Triggers the remove action directly; the more button that offers it is hidden once the
        // client is gone.
        tab.removeClientAction().trigger();
        MV_TRY_VERIFY(!tab.accountRow()->isVisible());
        QCOMPARE(tab.clientRow()->detailLabel()->text(),
            "Not configured. Add ~/Documents/Marrowvale/google-oauth-client.json or import the JSON.");
        QVERIFY(!tab.moreButton()->isVisible());
        QCOMPARE(page.settings().googleClientID, QString());
        // The fake server recorded nothing the program did against its rules during the whole
        // exchange.
        QVERIFY(server.violations().isEmpty());
    }

    // The installed rsync with its version; a chosen file that cannot run is stored but skipped.
    void advancedShowsTheRsyncInUse()
    {
        if (QFileInfo(QStringLiteral("/usr/local/bin/rsync")).isExecutable())
            QSKIP("an rsync in /usr/local/bin comes before /usr/bin");
        Page page;
        page.build();
        AdvancedSettingsTab& tab = *page.view->advancedTab();
        page.view->tabWidget()->setCurrentIndex(4);
        // The version chip must show the same version the installed rsync reports.
        MV_TRY_COMPARE(tab.versionChip()->text(), installedRsyncVersion());
        QVERIFY(tab.versionChip()->isVisible());
        QCOMPARE(tab.rsyncRow()->detailLabel()->text(), "/usr/bin/rsync");

        // A plain file holding text: the page stores it as the choice but keeps showing the rsync
        // it can use.
        page.prompts.openPath = page.hub.files.write("rsync", "not a program");
        // The spy is made before the click so the version signal of the new choice is not missed.
        QSignalSpy loaded(page.view.operator->(), &SettingsSectionView::versionLoaded);
        click(tab.chooseButton());
        QCOMPARE(page.prompts.openRequests.first().title, "Choose a modern rsync executable (3.1 or later).");
        QCOMPARE(page.settings().rsyncPath, page.prompts.openPath);
        // The row still names /usr/bin/rsync although the stored path is the chosen file.
        QCOMPARE(tab.rsyncRow()->detailLabel()->text(), "/usr/bin/rsync");
        QVERIFY(loaded.wait(generous));
        QCOMPARE(tab.versionChip()->text(), installedRsyncVersion());
    }

    // A chosen rsync that never answers leaves the window working and shows "Not detected" once the probe's
    // bound has passed.
    void silentRsyncIsNotDetected()
    {
        Page page;
        page.build();
        AdvancedSettingsTab& tab = *page.view->advancedTab();
        page.view->tabWidget()->setCurrentIndex(4);
        // Waits for the first version load, so the wait below can only be satisfied by the probe
        // of the new choice.
        QSignalSpy loaded(page.view.operator->(), &SettingsSectionView::versionLoaded);
        QVERIFY(loaded.wait(generous));
        // A script that sleeps for 600 seconds, so the probe never gets an answer and must give up
        // at its own bound.
        page.prompts.openPath = test::executableScript(page.hub.files, "rsync", "exec sleep 600");
        click(tab.chooseButton());
        QCOMPARE(tab.rsyncRow()->detailLabel()->text(), page.prompts.openPath);
        // The page answers while the probe waits.
        click(tab.revealDataButton());
        QCOMPARE(page.prompts.revealed, QStringList { page.hub.support.path() });
        // Passes only if the probe's bound ends before the shared wait bound.
        QVERIFY(loaded.wait(generous));
        // A probe that timed out leaves no version at all, shown as "Not detected".
        QCOMPARE(page.view->rsyncVersion(), std::nullopt);
        QCOMPARE(tab.versionChip()->text(), "Not detected");
        QVERIFY(tab.versionChip()->isVisible());
        QVERIFY(test::saveLightAndDark(*page.view, "settings-advanced-not-detected"));
    }

    // Export writes one dated configuration file into the support directory without a banner; the
    // history button reveals history.sqlite.
    void exportAndReveal()
    {
        Page page;
        page.build();
        AdvancedSettingsTab& tab = *page.view->advancedTab();
        page.view->tabWidget()->setCurrentIndex(4);
        click(tab.exportButton());
        // Exactly one file matching the export name pattern must appear.
        const QStringList exports = QDir(page.hub.support.path()).entryList({ "Marrowvale-config-*.json" });
        QCOMPARE(exports.size(), 1);
        QCOMPARE(page.hub.context().requests.banner(), std::nullopt);
        click(tab.revealHistoryButton());
        QCOMPARE(page.prompts.revealed, QStringList { page.hub.support.filePath("history.sqlite") });
    }

    // "Reset Settings" brings back every default and keeps the jobs; "Cancel", Return and Escape change
    // nothing.
    void resetAfterConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        // The answers name the box's buttons; Return and Escape are keys pressed on the modal box.
        QTest::newRow("reset") << "Reset Settings";
        QTest::newRow("cancel") << "Cancel";
        QTest::newRow("return") << "Return";
        QTest::newRow("escape") << "Escape";
    }
    void resetAfterConfirmation()
    {
        QFETCH(QString, answer);
        Page page;
        // A job with one destination, to show the reset keeps jobs.
        page.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        // Values away from the defaults, so a reset changes something visible.
        page.hub.settings([](AppSettings& settings) {
            settings.retryAttempts = 5;
            settings.rsyncPath = "/opt/rsync";
            settings.googleClientID = "cid";
            settings.bandwidthLimitKBps = 1024;
        });
        page.build();
        // A copy taken before the reset, compared with the settings afterwards.
        const AppSettings before = page.settings();
        page.view->tabWidget()->setCurrentIndex(4);
        click(page.view->advancedTab()->resetButton());
        // The click returns with the box still open, and confirmReset reports it as pending.
        QVERIFY(page.view->confirmReset());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->text(), "Reset settings?");
        QCOMPARE(box->informativeText(),
            "Jobs, destinations and backup files are not removed. Only preferences are reset.");
        if (answer == "Return" || answer == "Escape") {
            // Return and Escape must both leave the settings unchanged, as Cancel does.
            QVERIFY(test::pressOnModal(answer == "Return" ? Qt::Key_Return : Qt::Key_Escape));
        } else {
            QAbstractButton* button = boxButton(answer);
            QVERIFY(button);
            button->click();
        }
        QVERIFY(!page.view->confirmReset());
        // Only "Reset Settings" brings back the defaults of a plain AppSettings.
        QCOMPARE(page.settings(), answer == "Reset Settings" ? AppSettings {} : before);
        // The one job added above is still there after either answer.
        QCOMPARE(page.store().config().jobs.size(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("index");
        // One row per tab, in tab order; the tag also names the picture.
        const QStringList tags { "general", "backup", "alerts", "google", "advanced" };
        for (int index = 0; index < tags.size(); ++index)
            QTest::newRow(qPrintable(tags.at(index))) << index;
    }
    // The pictures differ only in the tab shown: one page, with its rsync version in, serves them all.
    void screenshots()
    {
        QFETCH(int, index);
        // The first row builds the shared page and waits for its rsync version, so the Advanced
        // picture shows it.
        if (!m_gallery) {
            m_gallery = std::make_unique<Page>();
            m_gallery->build();
            QSignalSpy loaded(m_gallery->view.operator->(), &SettingsSectionView::versionLoaded);
            QVERIFY(loaded.wait(generous));
        }
        SettingsSectionView& view = *m_gallery->view;
        view.tabWidget()->setCurrentIndex(index);
        // The tab shown for the first time lays itself out.
        QCoreApplication::sendPostedEvents();
        QVERIFY(test::saveLightAndDark(view, QStringLiteral("settings-") + QTest::currentDataTag()));
    }

    // Frees the shared page once every row has run.
    void cleanupTestCase() { m_gallery.reset(); }
};

MV_UI_TEST_MAIN(tst_SettingsSectionView)
#include "tst_SettingsSectionView.moc"

/*
 * Tests the launch and run of AppDelegate by building it through Launch: a real state hub, a
 * hand-moved ManualClock, and view factories whose presenters forward each window request to
 * Windows, which records it as text stamped with milliseconds since the launch ended. Tests call
 * begin() to look at the program mid-launch, or start() to wait for the launch to finish. They
 * then advance the clock to let delayed actions fire, trigger commands, and compare the recorded
 * events or the tray icon's state. SlowKeyring holds keyring lookups until released, so the window
 * between the tray icon and the state hub can be observed. addHeldJob pairs a job with a scripted
 * rsync that stays running until released.
 */
#include "coordination/AppState.h"
#include "google/GoogleCredentialStore.h"
#include "shell/AppDelegate.h"
#include "shell/QuitQuestion.h"
#include "shell/TrayShell.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/ScriptedRsync.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"

#include <QMenu>
#include <QSemaphore>
#include <QToolTip>
#include <QtTest>

#include <atomic>

#include <qcoro/qcorotask.h>

// Declared before the first use: the table below is typed by it.
Q_DECLARE_METATYPE(mv::LaunchSwitches)

using namespace mv;
using namespace std::chrono_literals;

namespace {

// What the program's windows were asked to do, each stamped with the clock's milliseconds since launch.
struct Windows final : PanelPresenter, DashboardPresenter {
    // Declared before launchedAt so the reference is bound before the initializer below reads it.
    test::ManualClock& clock;
    // Reset by Launch::start() once the launch has ended. The clock only moves when a test
    // advances it, so anything recorded during the launch itself is stamped "0".
    QDateTime launchedAt = clock.now();
    QStringList events;
    bool panelVisible = false;

    // The clock must outlive this recorder; Launch keeps both as members, with the clock declared
    // first.
    explicit Windows(test::ManualClock& clock)
        : clock(clock)
    {
    }
    // Elapsed manual-clock time since launchedAt: after start() and five 100 ms steps, this gives
    // "500".
    QString at() const { return QString::number(launchedAt.msecsTo(clock.now())); }
    bool isPanelVisible() const override { return panelVisible; }
    // The anchor point is ignored; only the fact that the panel was shown, and when, is recorded.
    void showPanel(std::optional<QPoint>) override
    {
        panelVisible = true;
        events.append(at() + " panel");
    }
    // Hiding is not recorded as an event; it only changes what isPanelVisible() reports.
    void hidePanel() override { panelVisible = false; }
    // Recorded as "<ms> dashboard <section name>", for example "800 dashboard overview".
    void openDashboard(DashboardSection section) override
    {
        events.append(at() + " dashboard " + sectionName(section));
    }
};

// A delegate on a real state hub, with a hand-moved clock and recorded windows.
struct Launch {
    // Declared first: the keyring pointer below and the whole delegate environment refer into it.
    test::AppStateHarness hub;
    test::ManualClock clock;
    // Brace-initialized from the clock member, which is declared just above and so already
    // constructed.
    Windows windows { clock };
    bool trayAvailable = true;
    // Tests may point this at a SlowKeyring before begin(); the delegate is built with whatever it
    // points to then.
    SecretBackend* keyring = &hub.secrets;
    // Optional so that begin() can build it late, after the test has configured the hub, clock
    // flag and keyring.
    std::optional<AppDelegate> delegate;
    // The task returned by launch(); start() waits on it, while tests that use begin() wait on it
    // themselves after observing the half-launched state.
    std::optional<QCoro::Task<>> launching;
    // The dashboard menus handed out, by the actions' names, and the last one.
    QList<QStringList> dashboardMenus;
    // Kept so a test can trigger the actions directly, as dashboardMenuCommands does.
    QList<QAction*> dashboardMenu;

    // Launches and waits for the launch to end.
    void start(const LaunchSwitches& switches)
    {
        begin(switches);
        // The task is moved out and waited on, so the optional holds a moved-from task afterwards;
        // calling start() twice on one Launch is not supported.
        QCoro::waitFor(std::move(*launching));
        // Restamps the zero point to the end of the launch, so delayed actions are measured from
        // there.
        windows.launchedAt = clock.now();
    }

    void begin(const LaunchSwitches& switches)
    {
        // Both factories return fresh Forward objects over the same recorder, so the panel and the
        // dashboard log into one shared event list in call order. The third entry reports
        // trayAvailable when asked.
        ShellViews views {
            [this](ViewContext&) { return std::make_unique<Forward>(windows); },
            [this](ViewContext&, DashboardModel&, std::function<void()>) {
                return std::make_unique<Forward>(windows);
            },
            [this] { return trayAvailable; },
        };
        // Both bus slots get the same harness connection. Google endpoints point at a local port
        // so no real service is contacted.
        delegate.emplace(hub.store,
            AppEnvironment { clock, hub.bus.connection(), hub.bus.connection(), *keyring, hub.browser,
                hub.fileManager, hub.log, GoogleEndpoints::at(QUrl(QStringLiteral("http://127.0.0.1:9"))) },
            std::move(views), switches);
        QObject::connect(
            &*delegate, &AppDelegate::dashboardMenuChanged, [this](const QList<QAction*>& actions) {
                QStringList names;
                for (const QAction* action : actions)
                    names.append(action->objectName());
                dashboardMenus.append(names);
                dashboardMenu = actions;
            });
        // launch() is started here but not waited on; code before its first suspension runs now,
        // which is how tests see the tray icon right after begin().
        launching.emplace(delegate->launch());
    }
    // Lets every delayed action that falls due in the first four seconds fire.
    void runFourSeconds()
    {
        // 40 steps of 100 ms each give 4000 ms. Stepping, rather than one jump, lets timers due at
        // 500, 800, 1000 or 3000 ms fire on the step that reaches them.
        for (int step = 0; step < 40; ++step)
            clock.advance(100ms);
    }

    // The delegate owns what the factories make; these pass the calls on to the recorder.
    struct Forward final : PanelPresenter, DashboardPresenter {
        // Refers to Launch::windows, which outlives the delegate that owns these forwarders
        // because it is declared earlier in Launch.
        Windows& to;
        explicit Forward(Windows& to)
            : to(to)
        {
        }
        bool isPanelVisible() const override { return to.isPanelVisible(); }
        void showPanel(std::optional<QPoint> anchor) override { to.showPanel(anchor); }
        void hidePanel() override { to.hidePanel(); }
        void openDashboard(DashboardSection section) override { to.openDashboard(section); }
    };
};

// A keyring that answers once released, as one whose daemon is still starting.
class SlowKeyring final : public SecretBackend {
public:
    // Every call is answered by the wrapped backend; only lookups are held back.
    explicit SlowKeyring(SecretBackend& stored)
        : m_stored(stored)
    {
    }
    // A test that fails while holding it lets the lookups go before they lose their keyring.
    ~SlowKeyring() override { release(); }
    // Blocks until release() has been called at least once. The permit taken is given back
    // immediately, so every later and every concurrent lookup also passes.
    Lookup lookup(const QString& account) override
    {
        // Counted before blocking, so a test can see that the launch has reached the keyring while
        // the lookup is still held.
        ++asked;
        m_released.acquire();
        m_released.release();
        return m_stored.lookup(account);
    }
    // Stores and removals pass straight through, without waiting for release().
    bool store(const QString& account, const QString& value) override
    {
        return m_stored.store(account, value);
    }
    bool remove(const QString& account) override { return m_stored.remove(account); }
    // Adds one permit. Each lookup re-adds the permit it took, so one call frees every waiting
    // lookup in turn; extra calls, as from the destructor, only add more permits.
    void release() { m_released.release(); }

    // Atomic because tests poll it with MV_TRY_VERIFY while a held lookup is blocked; the test
    // thread must be free to call release().
    std::atomic<int> asked = 0;

private:
    SecretBackend& m_stored;
    // Starts with no permits, so lookups block until the first release().
    QSemaphore m_released;
};

// The job "Docs", whose run holds once its rsync has started ("started" reached) until released.
BackupJob addHeldJob(Launch& launch, test::ScriptedRsync& rsync)
{
    // The two script steps are joined with "; ": rsync marks "started", then holds until the test
    // releases it, so a run stays active for as long as the test needs.
    rsync.setBehaviour(
        "ssd", test::ScriptedRsync::markReached("started") + "; " + test::ScriptedRsync::holdUntilReleased());
    // Points the program at the scripted rsync, so runs of this job use the script above instead
    // of a real copy.
    launch.hub.settings([&](AppSettings& s) { s.rsyncPath = rsync.path(); });
    return launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
}

// A coroutine that completes at once with the given answer, in the form confirmQuit expects.
QCoro::Task<bool> answer(bool quit)
{
    co_return quit;
}

} // namespace

// Launch-time behaviour tests for AppDelegate; each slot builds its own Launch, so no state is
// shared between slots or data rows.
class tst_AppDelegate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void delayedLaunchActions_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("dashboardAtLogin");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<LaunchSwitches>("switches");
        QTest::addColumn<QStringList>("events");

        // Each LaunchSwitches starts from defaults and sets only the switches its row needs.
        const LaunchSwitches none;
        LaunchSwitches showPanel;
        showPanel.showPanel = true;
        LaunchSwitches destinations;
        destinations.debugDashboard = true;
        destinations.debugSection = DashboardSection::destinations;
        LaunchSwitches editor;
        editor.debugDashboard = true;
        editor.debugEditor = true;
        editor.debugSection = DashboardSection::jobs;
        LaunchSwitches panelAfterThree;
        panelAfterThree.debugShowPanelAfter = 3s;

        // With no jobs, the launch counts as a first run and shows the panel once, 500 ms after
        // the launch ends.
        QTest::newRow("first run: the panel once")
            << 0 << false << true << none << QStringList { "500 panel" };
        QTest::newRow("jobs: nothing") << 1 << false << true << none << QStringList {};
        QTest::newRow("jobs, asked for the panel")
            << 1 << false << true << showPanel << QStringList { "500 panel" };
        QTest::newRow("first run asked for the panel: still once")
            << 0 << false << true << showPanel << QStringList { "500 panel" };
        // With no jobs and dashboard-at-login set, the panel appears at 500 ms and the dashboard
        // at 800 ms.
        QTest::newRow("dashboard at login")
            << 0 << true << true << none << QStringList { "500 panel", "800 dashboard overview" };
        QTest::newRow("debug dashboard section")
            << 1 << false << true << destinations << QStringList { "1000 dashboard destinations" };
        QTest::newRow("debug editor")
            << 1 << false << true << editor << QStringList { "1000 dashboard jobs" };
        // The 3 s delay falls inside runFourSeconds, so it fires on the thirtieth 100 ms step and
        // is stamped "3000".
        QTest::newRow("debug panel after 3 s")
            << 1 << false << true << panelAfterThree << QStringList { "3000 panel" };
        // Without a tray, the dashboard opens before the clock moves, hence "0".
        QTest::newRow("no tray: the dashboard at once")
            << 1 << false << false << none << QStringList { "0 dashboard overview" };
        // The dashboard is the program's window then: no panel floats beside it, not even on a first run.
        QTest::newRow("no tray, first run: the dashboard alone")
            << 0 << false << false << none << QStringList { "0 dashboard overview" };
        QTest::newRow("no tray, asked for the panel: the dashboard alone")
            << 1 << false << false << showPanel << QStringList { "0 dashboard overview" };
    }

    // Checks, for each row, the exact sequence and timing of window requests during the first four
    // seconds after launch.
    void delayedLaunchActions()
    {
        QFETCH(int, jobs);
        QFETCH(bool, dashboardAtLogin);
        QFETCH(bool, trayAvailable);
        QFETCH(LaunchSwitches, switches);
        QFETCH(QStringList, events);

        Launch launch;
        // Ends up holding the last job added; the editor row adds exactly one, so this is the job
        // the editor should select.
        std::optional<BackupJob> first;
        for (int i = 0; i < jobs; ++i)
            first
                = launch.hub.addJob(QStringLiteral("Job %1").arg(i), { { "ssd", BackupMode::incremental } });
        launch.hub.settings([&](AppSettings& s) { s.openDashboardAtLogin = dashboardAtLogin; });
        launch.trayAvailable = trayAvailable;
        launch.start(switches);
        launch.runFourSeconds();
        QCOMPARE(launch.windows.events, events);
        if (switches.debugEditor)
            QCOMPARE(launch.delegate->ui().selectedJobID(), first->id);
    }

    // The tray icon does not wait for the keyring; the windows that show the Google account open once it
    // is known.
    void iconBeforeTheKeyringAnswers()
    {
        Launch launch;
        launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        // A stored refresh token and email, so the Google account becomes known once the keyring
        // answers.
        launch.hub.secrets.store(QString(GoogleCredentialStore::refreshToken), QStringLiteral("token"));
        launch.hub.secrets.store(
            QString(GoogleCredentialStore::accountEmail), QStringLiteral("ann@example.com"));
        SlowKeyring keyring(launch.hub.secrets);
        launch.keyring = &keyring;
        // No tray, so a dashboard is expected, but only after the keyring lookup completes.
        launch.trayAvailable = false;
        // begin() rather than start(): the launch must stay parked on the held keyring lookup
        // while the icon is checked.
        launch.begin({});
        QVERIFY(launch.delegate->statusItem());
        QVERIFY(launch.delegate->statusItem()->trayIcon().isVisible());
        // No window yet: the keyring has not answered, so nothing that shows the account has
        // opened.
        QVERIFY(launch.windows.events.isEmpty());

        keyring.release();
        QCoro::waitFor(std::move(*launch.launching));
        QCOMPARE(launch.delegate->appState()->googleAuth().account().value_or(QString()), "ann@example.com");
        // Stamped "0" because begin() never restamps launchedAt and the clock has not moved.
        QCOMPARE(launch.windows.events, QStringList { "0 dashboard overview" });
    }

    // Asked to end while it starts, the program makes nothing more: before the state hub exists it ends
    // without one, and once it waits for the keyring it starts no scheduler, no launch action and no window.
    void endingDuringTheLaunch_data()
    {
        QTest::addColumn<bool>("waitForTheKeyring");
        QTest::newRow("as the icon shows") << false;
        QTest::newRow("while the keyring answers") << true;
    }

    void endingDuringTheLaunch()
    {
        QFETCH(bool, waitForTheKeyring);
        Launch launch;
        BackupJob docs = launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        // A daily schedule means a started scheduler would set nextRun; its absence later shows no
        // scheduler ran.
        docs.destinations.first().schedule.kind = ScheduleKind::daily;
        launch.hub.store.replaceJob(docs);
        SlowKeyring keyring(launch.hub.secrets);
        launch.keyring = &keyring;
        launch.trayAvailable = false;
        launch.begin({});
        QVERIFY(launch.delegate->statusItem()->trayIcon().isVisible());
        if (waitForTheKeyring)
            MV_TRY_VERIFY(keyring.asked > 0);
        QSignalSpy finished(&*launch.delegate, &AppDelegate::finished);
        QCoro::Task<> started = launch.delegate->terminate();
        // finished is emitted while the launch is still held; the launch coroutine is resumed only
        // afterwards.
        MV_TRY_COMPARE(finished.size(), 1);

        // Lets the held launch continue, so the checks below show what it does once ended, not
        // merely that it is still stuck.
        keyring.release();
        QCoro::waitFor(std::move(*launch.launching));
        launch.runFourSeconds();
        // A state hub exists only in the row that waited for the keyring before terminating.
        QCOMPARE(launch.delegate->appState() != nullptr, waitForTheKeyring);
        QVERIFY(!launch.hub.store.config().jobs.first().destinations.first().nextRun);
        QVERIFY(launch.windows.events.isEmpty());
        QCOMPARE(finished.size(), 1);
    }

    // The icon goes up before the program's objects exist, drawn from the configuration alone; once they
    // exist it shows what it showed, now with its menu.
    void iconBeforeTheProgramShowsTheSame_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no jobs") << ""
                                 << "Marrowvale \u2014 No backups configured" << true;
        QTest::newRow("never run") << "new"
                                   << "Marrowvale \u2014 Ready to back up" << true;
        QTest::newRow("up to date") << "success"
                                    << "Marrowvale \u2014 Everything is up to date" << true;
        QTest::newRow("a failure") << "failed"
                                   << "Marrowvale \u2014 A backup needs attention" << true;
        QTest::newRow("a skipped run") << "skipped"
                                       << "Marrowvale \u2014 Waiting for a destination" << true;
        QTest::newRow("turned off") << "off"
                                    << "Marrowvale \u2014 All backups are turned off" << true;
        QTest::newRow("icon hidden") << "hidden"
                                     << "Marrowvale \u2014 No backups configured" << false;
    }

    void iconBeforeTheProgramShowsTheSame()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, tooltip);
        QFETCH(bool, shown);
        Launch launch;
        // "hidden" turns the icon off and adds no job; other non-empty rows add one job and shape
        // its destination.
        if (configuration == "hidden") {
            launch.hub.settings([](AppSettings& s) { s.showMenuBarIcon = false; });
        } else if (!configuration.isEmpty()) {
            const BackupJob job = launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
            launch.hub.store.updateDestination(
                job.id, job.destinations.first().id, [&](BackupDestination& d) {
                    if (configuration == "off")
                        d.isEnabled = false;
                    // These row names are mapped to RunResult through enumFromString, so they must
                    // match the enumerator names.
                    if (configuration == "success" || configuration == "failed" || configuration == "skipped")
                        d.lastResult = enumFromString<RunResult>(configuration);
                    if (configuration == "success")
                        d.lastSuccess = QDateTime::currentDateTimeUtc().addSecs(-60);
                });
        }
        launch.begin({});
        // Still null because the launch has not finished; the icon below is drawn from the
        // configuration alone.
        QVERIFY(!launch.delegate->appState());
        const QSystemTrayIcon& icon = launch.delegate->statusItem()->trayIcon();
        // The 22-pixel rendering is compared with the one after launch, so the early icon must
        // match pixel for pixel.
        const QImage early = icon.icon().pixmap(22).toImage();
        QCOMPARE(icon.toolTip(), tooltip);
        QCOMPARE(icon.isVisible(), shown);
        // No menu yet: the menu appears only once the program's objects exist.
        QVERIFY(!icon.contextMenu());

        QCoro::waitFor(std::move(*launch.launching));
        QCOMPARE(icon.icon().pixmap(22).toImage(), early);
        QCOMPARE(icon.toolTip(), tooltip);
        QCOMPARE(icon.isVisible(), shown);
        QVERIFY(icon.contextMenu());
    }

    // Menus and tooltips, which Qt builds outside the views, speak in the program's font, as the panel does.
    void menusAndTooltipsUseTheProgramFont()
    {
        Launch launch;
        launch.start({});
        QMenu* menu = launch.delegate->statusItem()->trayIcon().contextMenu();
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The menu is opened and exposed before its font is read.
        QCOMPARE(QFontInfo(menu->font()).family(), "Inter");
        QVERIFY(test::saveLightAndDark(*menu, "tray-menu"));
        menu->hide();

        QToolTip::showText(QPoint(200, 200), QStringLiteral("Open Dashboard (Ctrl+D)"));
        // Tooltip windows are found by the class name "QTipLabel", since QToolTip exposes no
        // accessor for the shown label.
        const auto shownTip = []() -> QWidget* {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->inherits("QTipLabel") && widget->isVisible())
                    return widget;
            return nullptr;
        };
        MV_TRY_VERIFY(shownTip());
        QCOMPARE(QFontInfo(shownTip()->font()).family(), "Inter");
        QToolTip::hideText();
    }

    // A second start shows the panel, or the dashboard while the icon is hidden.
    void reopen()
    {
        Launch launch;
        launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        launch.start({});
        // The icon is shown, so this reopen records "0 panel"; after the setting turns it off, the
        // next reopen records the dashboard.
        launch.delegate->reopen();
        launch.hub.settings([](AppSettings& s) { s.showMenuBarIcon = false; });
        launch.delegate->reopen();
        QCOMPARE(launch.windows.events, (QStringList { "0 panel", "0 dashboard overview" }));
    }

    // The dashboard carries a menu bar while no tray icon leads to the program, and only then.
    void dashboardMenuFollowsTheIcon_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("iconShown");
        // Each list holds one entry for each dashboardMenuChanged emission: a menu given, or an
        // empty list when it is taken away.
        QTest::addColumn<QList<QStringList>>("atLaunch");
        QTest::addColumn<QList<QStringList>>("afterTurningTheIconOverOnce");

        const QStringList menu { "openDashboard", "openSettings", "quit" };
        QTest::newRow("icon shown, then turned off")
            << true << true << QList<QStringList> {} << QList<QStringList> { menu };
        // The icon is off at launch, so the dashboard gets a menu; turning it on emits again with
        // no actions.
        QTest::newRow("icon off, then turned on")
            << true << false << QList<QStringList> { menu } << QList<QStringList> { menu, {} };
        // Without a tray the menu is handed out once and toggling the icon emits nothing more.
        QTest::newRow("no tray, icon turned off")
            << false << true << QList<QStringList> { menu } << QList<QStringList> { menu };
        QTest::newRow("no tray, icon turned on")
            << false << false << QList<QStringList> { menu } << QList<QStringList> { menu };
    }

    void dashboardMenuFollowsTheIcon()
    {
        QFETCH(bool, trayAvailable);
        QFETCH(bool, iconShown);
        QFETCH(QList<QStringList>, atLaunch);
        QFETCH(QList<QStringList>, afterTurningTheIconOverOnce);

        Launch launch;
        launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        launch.hub.settings([&](AppSettings& s) { s.showMenuBarIcon = iconShown; });
        launch.trayAvailable = trayAvailable;
        launch.start({});
        QCOMPARE(launch.dashboardMenus, atLaunch);
        // Flips the icon once; the next settings change checks that unrelated settings emit no new
        // menu.
        launch.hub.settings([&](AppSettings& s) { s.showMenuBarIcon = !iconShown; });
        // Other settings leave the menu as it is.
        launch.hub.settings([](AppSettings& s) { s.notifySuccess = false; });
        QCOMPARE(launch.dashboardMenus, afterTurningTheIconOverOnce);
    }

    // The dashboard's menu is the tray menu's: its commands go where the tray's do.
    void dashboardMenuCommands()
    {
        Launch launch;
        launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        launch.trayAvailable = false;
        launch.start({});
        QSignalSpy finished(&*launch.delegate, &AppDelegate::finished);
        // Actions are triggered in menu order: open dashboard, open settings, then quit.
        for (QAction* action : launch.dashboardMenu)
            action->trigger();
        // The first overview comes from the launch itself, since there is no tray. The second and
        // the settings entry come from the triggered actions.
        QCOMPARE(launch.windows.events,
            (QStringList { "0 dashboard overview", "0 dashboard overview", "0 dashboard settings" }));
        MV_TRY_COMPARE(finished.size(), 1);
    }

    // The views' requests reach the dashboard's model and section.
    void navigation()
    {
        Launch launch;
        const BackupJob docs = launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        launch.start({});
        ProgramRequests& requests = launch.delegate->context()->requests;
        // Each request is expected to open the dashboard on a section: a job and a new job both
        // open "jobs", an activity request opens "activity".
        requests.requestNavigation({ NavigationRequest::Target::job, docs.id });
        QCOMPARE(launch.delegate->ui().selectedJobID(), docs.id);
        requests.requestNavigation({ NavigationRequest::Target::newJob, {} });
        QVERIFY(launch.delegate->ui().presentNewJob());
        requests.requestNavigation({ NavigationRequest::Target::activity, docs.id });
        QCOMPARE(launch.delegate->ui().activityJobID(), docs.id);
        launch.delegate->context()->commands.openDashboard.trigger();
        QCOMPARE(launch.windows.events,
            (QStringList {
                "0 dashboard jobs", "0 dashboard jobs", "0 dashboard activity", "0 dashboard overview" }));

        QSignalSpy finished(&*launch.delegate, &AppDelegate::finished);
        launch.delegate->context()->commands.quit.trigger();
        MV_TRY_COMPARE(finished.size(), 1);
    }

    // "Keep Backing Up" leaves the run going; the system's request to end stops it without asking and
    // records it as cancelled.
    void quitAndTerminateDuringARun()
    {
        Launch launch;
        test::ScriptedRsync rsync;
        const BackupJob docs = addHeldJob(launch, rsync);
        launch.start({});
        QList<QuitQuestion> asked;
        // Records the question and answers false, "Keep Backing Up", so the run and the program
        // continue.
        launch.delegate->confirmQuit = [&](QuitQuestion question) {
            asked.append(question);
            return answer(false);
        };
        QSignalSpy finished(&*launch.delegate, &AppDelegate::finished);
        AppState& state = *launch.delegate->appState();
        QCoro::Task<> started = launch.delegate->context()->jobs.runJob(docs);
        // Waits until rsync is actually running and held, so the quit arrives during an active
        // run.
        MV_TRY_VERIFY(rsync.hasReached("ssd", "started"));

        launch.delegate->context()->commands.quit.trigger();
        MV_TRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().message, "Quit while a backup is running?");
        QCOMPARE(state.coordinator().activeRuns().size(), 1);
        QCOMPARE(finished.size(), 0);

        // The system's terminate must not ask again: asked stays at 1 while finished fires.
        QCoro::Task<> ending = launch.delegate->terminate();
        MV_TRY_COMPARE(finished.size(), 1);
        QCOMPARE(asked.size(), 1);
        const std::vector<BackupRunRecord> rows = state.history().fetch(10, 0);
        // Exactly one history row: the held run, recorded as cancelled because terminate stopped
        // it.
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows.front().result, RunResult::cancelled);
    }

    // While the program ends (here a quit that waits for the run it stopped), the commands open no window:
    // one made now would only hold the end.
    void commandsOpenNothingWhileEnding()
    {
        Launch launch;
        test::ScriptedRsync rsync;
        const BackupJob docs = addHeldJob(launch, rsync);
        launch.start({});
        // Answers true, so the quit goes ahead and stops the held run.
        launch.delegate->confirmQuit = [](QuitQuestion) { return answer(true); };
        QSignalSpy finished(&*launch.delegate, &AppDelegate::finished);
        QCoro::Task<> started = launch.delegate->context()->jobs.runJob(docs);
        MV_TRY_VERIFY(rsync.hasReached("ssd", "started"));

        Commands& commands = launch.delegate->context()->commands;
        commands.quit.trigger();
        // Not yet finished: the quit is still waiting for the stopped run to end, which is the
        // window the commands below are tried in.
        QCOMPARE(finished.size(), 0);
        commands.openDashboard.trigger();
        commands.openSettings.trigger();
        MV_TRY_COMPARE(finished.size(), 1);
        // Neither command reached the recorder while the program was ending.
        QCOMPARE(launch.windows.events, QStringList {});
    }

    // The debug run starts the first job two seconds in, and it finishes with real rsync.
    void debugRunRunsTheFirstJob()
    {
        Launch launch;
        // No scripted rsync here, so the run uses the default rsync path.
        launch.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        LaunchSwitches switches;
        switches.debugRun = true;
        launch.start(switches);
        AppState& state = *launch.delegate->appState();
        // 1900 ms is just under the two-second mark: no run may have started yet.
        launch.clock.advance(1900ms);
        QVERIFY(state.coordinator().activeRuns().isEmpty());
        // The remaining 100 ms reaches two seconds, when the debug run should start the job.
        launch.clock.advance(100ms);
        // Polled until the history holds a row and its newest entry is a success.
        MV_TRY_VERIFY(!state.history().fetch(10, 0).empty()
            && state.history().fetch(10, 0).front().result == RunResult::success);
    }
};

MV_UI_TEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"

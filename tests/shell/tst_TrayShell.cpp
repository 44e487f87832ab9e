#include "model/ConfigurationStore.h"
#include "shell/TrayShell.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/ScriptedRsync.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/AccessibleMenu.h"
#include "support/ui/UiTestMain.h"
#include "ui/wiring/Commands.h"

#include <QMenu>
#include <QWidget>
#include <QtTest>

using namespace mv;

namespace {

// The panel as the tray asks for it.
struct Windows final : PanelPresenter {
    bool panelVisible = false;

    bool isPanelVisible() const override { return panelVisible; }
    void showPanel(std::optional<QPoint>) override { panelVisible = true; }
    void hidePanel() override { panelVisible = false; }
};

// The menu's entries as object name, text and shortcut, "--" for a separator.
QStringList menuEntries(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries << (action->isSeparator() ? QStringLiteral("--")
                                          : action->objectName() + u'|' + action->text() + u'|'
                    + action->shortcut().toString(QKeySequence::PortableText));
    return entries;
}

} // namespace

class tst_TrayShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The menu holds the program's commands in groups; the tooltip follows a real run from the menu's "Run
    // All Jobs" to its end; "Pause All" is offered only while it runs. The menu is filled once: its items
    // follow the commands in place, and an opening changes nothing in it (a StatusNotifierItem host closes a
    // menu whose layout changes while it shows it).
    void followsARunFromTheMenu()
    {
        test::AppStateHarness hub;
        test::ScriptedRsync rsync;
        rsync.setBehaviour("ssd", "/usr/bin/rsync \"$@\"; " + test::ScriptedRsync::holdUntilReleased());
        hub.settings([&](AppSettings& s) { s.rsyncPath = rsync.path(); });
        hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        hub.build();
        Windows windows;
        TrayShell shell(hub.context(), windows);
        QCOMPARE(shell.trayIcon().toolTip(), "Marrowvale \u2014 Ready to back up");
        QVERIFY(!shell.trayIcon().icon().isNull());

        QMenu& menu = *shell.trayIcon().contextMenu();
        const QList<QAction*> items = menu.actions();
        const QStringList entries = menuEntries(menu);
        QCOMPARE(entries,
            (QStringList { "openDashboard|Open Dashboard|Ctrl+D", "--", "runAll|Run All Jobs|Ctrl+R",
                "pauseAll|Pause All|", "--", "openSettings|Settings\u2026|Ctrl+,", "--",
                "checkForUpdates|Check for Updates\u2026|", "--", "quit|Quit Marrowvale|Ctrl+Q" }));
        QAction* runAll = items.at(2);
        QAction* pauseAll = items.at(3);
        QVERIFY(runAll->isEnabled());
        QVERIFY(!pauseAll->isEnabled());
        int itemChanges = 0;
        for (QAction* item : items)
            connect(item, &QAction::changed, this, [&itemChanges] { ++itemChanges; });
        Q_EMIT menu.aboutToShow();
        QCOMPARE(itemChanges, 0);
        QCOMPARE(menu.actions(), items);

        runAll->trigger();
        MV_TRY_VERIFY(shell.trayIcon().toolTip().startsWith("Marrowvale \u2014 Backing up Docs"));
        QVERIFY(pauseAll->isEnabled());
        QCOMPARE(menu.actions(), items);
        QCOMPARE(menuEntries(menu), entries);

        rsync.release("ssd");
        MV_TRY_COMPARE(shell.trayIcon().toolTip(), "Marrowvale \u2014 Everything is up to date");
        MV_TRY_VERIFY(!pauseAll->isEnabled());
    }

    // "Run All Jobs" on a mirror job that would delete waits for the person's confirmation, and the tooltip
    // says so from the check's end until the answer: cancelled, the status comes back and nothing has run;
    // confirmed, the run goes on as any other.
    void tellsOfAConfirmationWaiting()
    {
        test::AppStateHarness hub;
        test::ScriptedRsync rsync;
        rsync.setBehaviour("ssd", "/usr/bin/rsync \"$@\"; " + test::ScriptedRsync::holdUntilReleased());
        hub.settings([&](AppSettings& s) { s.rsyncPath = rsync.path(); });
        hub.addJob("Docs", { { "ssd", BackupMode::mirror } });
        hub.files.write("ssd/stray.txt", "old");
        hub.build();
        Windows windows;
        TrayShell shell(hub.context(), windows);
        const QString waits = "Marrowvale \u2014 A backup waits for your confirmation";
        const QString ready = "Marrowvale \u2014 Ready to back up";
        QCOMPARE(shell.trayIcon().toolTip(), ready);
        const qint64 readyIcon = shell.trayIcon().icon().cacheKey();

        for (const bool confirm : { false, true }) {
            hub.context().commands.runAll.trigger();
            MV_TRY_COMPARE(shell.trayIcon().toolTip(), waits);
            QVERIFY(shell.trayIcon().icon().cacheKey() != readyIcon);
            QVERIFY(hub.state->coordinator().runs().isEmpty());
            if (!confirm) {
                hub.context().jobs.setMirrorPrompt(std::nullopt);
                QCOMPARE(shell.trayIcon().toolTip(), ready);
                QVERIFY(hub.rows().empty());
            }
        }
        hub.context().jobs.confirmMirrorRun();
        MV_TRY_VERIFY(shell.trayIcon().toolTip().startsWith("Marrowvale \u2014 Backing up Docs"));
        rsync.release("ssd");
        MV_TRY_COMPARE(shell.trayIcon().toolTip(), "Marrowvale \u2014 Everything is up to date");
        QCOMPARE(hub.rows().size(), size_t(1));
        QCOMPARE(hub.rows().front().result, RunResult::success);
    }

    // Each opening of the tray menu reads in full on the accessibility tree, also after the dashboard's own
    // menu showed the same commands (while the icon was off).
    void menuReadsAloudEachTime()
    {
        test::AppStateHarness hub;
        hub.build();
        Windows windows;
        TrayShell shell(hub.context(), windows);
        Commands& commands = hub.context().commands;
        QMenu dashboardMenu;
        dashboardMenu.addActions({ &commands.openDashboard, &commands.openSettings, &commands.quit });
        QCOMPARE(test::accessibleMenuItems(dashboardMenu),
            (QStringList { "Open Dashboard", "Settings\u2026", "Quit Marrowvale" }));

        QMenu& menu = *shell.trayIcon().contextMenu();
        for (int opening = 1; opening <= 3; ++opening) {
            menu.popup(QPoint(100, 100));
            MV_TRY_VERIFY(menu.isVisible());
            QCOMPARE(test::accessibleMenuItems(menu),
                (QStringList { "Open Dashboard", "-", "Run All Jobs", "Pause All", "-", "Settings\u2026", "-",
                    "Check for Updates\u2026", "-", "Quit Marrowvale" }));
            menu.close();
            MV_TRY_VERIFY(!menu.isVisible());
        }
    }

    // A left click toggles the panel; with the icon hidden the panel goes and stays away.
    void clicksAndSettings()
    {
        test::AppStateHarness hub;
        hub.build();
        Windows windows;
        TrayShell shell(hub.context(), windows);
        // Nothing could run yet.
        QVERIFY(!hub.context().commands.runAll.isEnabled());
        Q_EMIT shell.trayIcon().activated(QSystemTrayIcon::Trigger);
        QVERIFY(windows.panelVisible);
        Q_EMIT shell.trayIcon().activated(QSystemTrayIcon::Trigger);
        QVERIFY(!windows.panelVisible);

        shell.togglePanel();
        QVERIFY(windows.panelVisible);
        hub.settings([](AppSettings& s) { s.showMenuBarIcon = false; });
        Q_EMIT hub.store.changed();
        QVERIFY(!windows.panelVisible);
        QVERIFY(!shell.trayIcon().isVisible());
        shell.togglePanel();
        QVERIFY(!windows.panelVisible);
    }

    // The global shortcut closes a shown panel whoever is active (showing it made the program active) and
    // opens it only from another program, not over one of our own windows.
    void shortcutToggles_data()
    {
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<bool>("programActive");
        QTest::addColumn<bool>("panelAfter");
        // Offscreen, the program stays active once a window of its own was: the rows without one come first.
        QTest::newRow("another program active") << false << false << true;
        QTest::newRow("panel shown, another program active") << true << false << false;
        QTest::newRow("panel shown, program active") << true << true << false;
        QTest::newRow("one of our windows active") << false << true << false;
    }

    void shortcutToggles()
    {
        QFETCH(bool, panelShown);
        QFETCH(bool, programActive);
        QFETCH(bool, panelAfter);
        test::AppStateHarness hub;
        hub.build();
        Windows windows;
        windows.panelVisible = panelShown;
        TrayShell shell(hub.context(), windows);
        QWidget ours;
        if (programActive) {
            ours.show();
            ours.activateWindow();
        }
        MV_TRY_COMPARE(QGuiApplication::applicationState() == Qt::ApplicationActive, programActive);

        shell.shortcutPressed();
        QCOMPARE(windows.panelVisible, panelAfter);
    }
};

MV_UI_TEST_MAIN(tst_TrayShell)
#include "tst_TrayShell.moc"

#include "model/ConfigurationStore.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/FocusProbe.h"
#include "support/ui/ModalKeys.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "ui/dashboard/BackupJobsSection.h"
#include "ui/dashboard/DashboardHeader.h"
#include "ui/dashboard/DashboardSidebar.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/DashboardViewHarness.h"
#include "ui/dashboard/DestinationsSection.h"
#include "ui/dashboard/SidebarRow.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/wiring/Commands.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace mv;

Q_DECLARE_METATYPE(mv::DashboardSection)

namespace {

using View = test::DashboardViewHarness;

} // namespace

class tst_DashboardView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A keyboard user sees where the focus is and hears what it is on: every Tab stop of every section is a
    // named control that shows its focus ring, and the scroll areas take no stop of their own.
    void everyTabStopIsNamedAndShowsItsFocus_data()
    {
        QTest::addColumn<DashboardSection>("section");
        for (const SidebarGroup& group : sidebarGroups())
            for (const DashboardSection section : group.sections)
                QTest::newRow(qPrintable(sectionName(section))) << section;
    }

    void everyTabStopIsNamedAndShowsItsFocus()
    {
        QFETCH(DashboardSection, section);
        View v;
        v.hub.addJob(
            QStringLiteral("Documents"), { { QStringLiteral("Home NAS"), BackupMode::incremental } });
        v.build();
        v.model.setSection(section);
        v.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*v.view));
        const QStringList unclear = test::unclearTabStops(*v.view);
        QVERIFY2(unclear.isEmpty(), qPrintable(unclear.join(QLatin1Char('\n'))));
    }

    void headerBySection_data()
    {
        QTest::addColumn<DashboardSection>("section");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("buttons");
        using enum DashboardSection;
        QTest::newRow("jobs") << jobs << "Each destination has its own schedule, status and retry policy."
                              << QStringList { "Run All", "Add Backup", "Support" };
        QTest::newRow("destinations") << destinations << "Every place your files are copied to."
                                      << QStringList { "Add Backup", "Support" };
        QTest::newRow("activity") << activity << "0 recorded runs \u00B7 Zero bytes transferred"
                                  << QStringList { "Export CSV", "Support" };
        // The backup in view: the job's first destination.
        QTest::newRow("restore") << restore << "Copy files back from ssd. Nothing is overwritten silently."
                                 << QStringList { "Support" };
        QTest::newRow("support") << support << "Setup help, diagnostics and fixes for common problems."
                                 << QStringList {};
        // The tests' offscreen desktop has no tray.
        QTest::newRow("settings") << settings
                                  << "This desktop has no tray: the dashboard is Marrowvale's window"
                                  << QStringList { "Support" };
    }

    // Each section's title, line and buttons; the sidebar follows the section and picks it. The sections
    // still to come show their placeholder.
    void headerBySection()
    {
        QFETCH(DashboardSection, section);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, buttons);
        View v;
        v.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        v.hub.settings([](AppSettings& s) { s.showMenuBarIcon = false; });
        v.build();
        QTest::mouseClick(v.view->sidebar()->row(section), Qt::LeftButton);
        QCOMPARE(v.model.section(), section);
        QCOMPARE(v.view->header()->title(), sectionTitle(section));
        QCOMPARE(v.view->header()->subtitle(), subtitle);
        QCOMPARE(v.view->header()->shownButtons(), buttons);

        v.model.setSection(DashboardSection::overview);
        QVERIFY(v.view->sidebar()->row(DashboardSection::overview)->isChecked());
        QVERIFY(!v.view->sidebar()->row(section)->isChecked());
        if (section == DashboardSection::settings) {
            v.model.setSection(section);
            QVERIFY(test::saveLightAndDark(*v.view, "dashboard-placeholder-settings"));
        }
    }

    // The sidebar does without the mouse: a screen reader's press or toggle, Space and Return on a row, and
    // the arrow key from the row shown all show the Backup Jobs page, not only mark its row.
    void sidebarWithoutMouse_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : { "press action", "toggle action", "space", "return", "down arrow" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void sidebarWithoutMouse()
    {
        QFETCH(QString, way);
        View v;
        v.build();
        v.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*v.view));
        QCOMPARE(v.model.section(), DashboardSection::overview);
        SidebarRow* jobs = v.view->sidebar()->row(DashboardSection::jobs);
        if (way.endsWith("action")) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(jobs);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(way == "press action"
                    ? QAccessibleActionInterface::pressAction()
                    : QAccessibleActionInterface::toggleAction());
        } else if (way == "down arrow") {
            SidebarRow* overview = v.view->sidebar()->row(DashboardSection::overview);
            overview->setFocus();
            QTest::keyClick(overview, Qt::Key_Down);
            QVERIFY(jobs->hasFocus());
        } else {
            jobs->setFocus();
            QTest::keyClick(jobs, way == "space" ? Qt::Key_Space : Qt::Key_Return);
        }
        MV_TRY_COMPARE(v.model.section(), DashboardSection::jobs);
        QCOMPARE(v.view->header()->title(), sectionTitle(DashboardSection::jobs));
        QVERIFY(jobs->isChecked());
    }

    // A section is built only on screen, in the turn after the view comes on screen, so that neither turn
    // lays out the whole window; one chosen while the view is hidden replaces the one shown before.
    void sectionsAreBuiltWhenShown()
    {
        View v;
        v.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        v.hub.build();
        v.model.setSection(DashboardSection::jobs);
        v.view.emplace(v.hub.context(), v.model, v.clock, v.prompts);
        QVERIFY(!v.view->sectionView());
        QSignalSpy built(&*v.view, &DashboardView::sectionBuilt);
        v.view->show();
        QVERIFY(!v.view->sectionView());
        QVERIFY(built.wait(int(test::integrationTimeout.count())));
        QVERIFY(v.view->sectionView()->findChild<BackupJobsSection*>());

        v.view->hide();
        v.model.setSection(DashboardSection::destinations);
        QVERIFY(!v.view->sectionView());
        QCOMPARE(v.view->header()->title(), sectionTitle(DashboardSection::destinations));
        v.view->show();
        QVERIFY(built.wait(int(test::integrationTimeout.count())));
        QVERIFY(v.view->sectionView()->findChild<DestinationsSection*>());
        QVERIFY(!v.view->sectionView()->findChild<BackupJobsSection*>());

        // On screen, a choice is built at once.
        v.model.setSection(DashboardSection::jobs);
        QVERIFY(v.view->sectionView()->findChild<BackupJobsSection*>());
        QCOMPARE(built.size(), 3);
    }

    // The help button goes to Support.
    void helpOpensSupport()
    {
        View v;
        v.build();
        for (IconButton* button : v.view->header()->findChildren<IconButton*>()) {
            if (button->help() == "Support")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(v.model.section(), DashboardSection::support);
    }

    // "Run All" goes by one shortcut, the one the tray menu shows: the header's help names it, it runs
    // every job from the window, and no other key does.
    void runAllGoesByOneShortcut()
    {
        View v;
        v.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        v.build();
        QAction& command = v.hub.context().commands.runAll;
        QCOMPARE(command.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        MVButton* runAll = nullptr;
        for (MVButton* button : v.view->header()->findChildren<MVButton*>())
            if (button->title() == "Run All")
                runAll = button;
        QVERIFY(runAll);
        QCOMPARE(runAll->toolTip(), "Run every enabled backup (Ctrl+R)");

        v.view->activateWindow();
        MV_TRY_VERIFY(v.view->isActiveWindow());
        MV_TRY_VERIFY(command.isEnabled());
        QSignalSpy triggered(&command, &QAction::triggered);
        QTest::keyClick(v.view->window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(triggered.size(), 0);
        QTest::keyClick(v.view->window(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(triggered.size(), 1);
    }
};

MV_UI_TEST_MAIN(tst_DashboardView)
#include "tst_DashboardView.moc"

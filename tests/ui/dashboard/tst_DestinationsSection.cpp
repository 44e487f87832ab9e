/*
 * Tests the dashboard's Destinations page. Each slot builds a fresh Destinations harness, adds
 * jobs to its state hub, opens the page, and then inspects the page's counts, headers, dividers,
 * visible texts and row menus, along with the requests and prompts the page raises. The helpers on
 * Destinations depend on call order: section(), texts() and row() all reach into the built view,
 * so every test calls open() before using them.
 */
#include "model/ConfigurationStore.h"
#include "model/DemoSeeder.h"
#include "support/IntegrationTimeout.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/dashboard/DashboardViewHarness.h"
#include "ui/dashboard/DestinationDetailRow.h"
#include "ui/dashboard/DestinationsSection.h"
#include "ui/dashboard/SectionTestHelpers.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/CountCapsule.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/models/shared/ProgramRequests.h"

#include <QtTest>

using namespace mv;

namespace {

// The Destinations page as the dashboard shows it.
struct Destinations : test::DashboardViewHarness {
    // Builds the view first and only then selects the section, so the page on show is
    // Destinations; every test adds its jobs to the hub before calling this.
    void open()
    {
        build();
        model.setSection(DashboardSection::destinations);
    }
    // Dereferences whatever findChild returns, so it is only called after open() has built and
    // selected the page.
    DestinationsSection& section() { return *view->sectionView()->findChild<DestinationsSection*>(); }
    QStringList texts() { return test::visibleTexts(section()); }
    // Returns the first row whose destination name matches exactly, or nullptr when none does; the
    // tests use distinct names such as "ssd", "nas" and "Server".
    DestinationDetailRow* row(const QString& name)
    {
        for (DestinationDetailRow* row : section().rows()) {
            if (row->destination().name == name)
                return row;
        }
        return nullptr;
    }
};

// Adds "Server" over SSH to `host` to a new job "Remote".
BackupJob addSshJob(Destinations& d, const QString& host)
{
    // The job comes back by value, so changing its kind, host and path only takes effect through
    // replaceJob; the edited copy is then returned to the caller.
    BackupJob job = d.hub.addJob("Remote", { { "Server", BackupMode::incremental } });
    job.destinations[0].kind = DestinationKind::ssh;
    job.destinations[0].host = host;
    job.destinations[0].path = "/srv/backups";
    d.hub.store.replaceJob(job);
    return job;
}

} // namespace

// Each slot owns its harness, so no jobs, settings or spies carry over from one test to the next.
class tst_DestinationsSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The demo: four destinations across three jobs, one header per job with its count, k - 1 dividers per
    // card, and "Check Now" asking the monitor for a fresh pass.
    void demo()
    {
        // The scope guard clears the variable even when a failing QCOMPARE returns early, so the
        // demo setting cannot leak into later slots.
        qputenv("MARROWVALE_DEMO", "1");
        const auto demoOff = qScopeGuard([] { qunsetenv("MARROWVALE_DEMO"); });
        Destinations d;
        DemoSeeder(d.hub.store, d.clock).seedConfigurationIfNeeded();
        d.open();
        QCOMPARE(d.section().countsText(), "4 destinations across 3 jobs");
        const QList<SectionHeader*> headers = d.section().findChildren<SectionHeader*>();
        QCOMPARE(headers.size(), 3);
        QCOMPARE(headers[0]->countCapsule()->count(), 2);
        const QList<CardSurface*> cards = d.section().findChildren<CardSurface*>();
        QList<int> dividers;
        for (CardSurface* card : cards)
            dividers << card->findChildren<Hairline*>().size();
        // A card holding k destinations has k - 1 hairlines. The first job's 2 destinations give
        // 1, and the two single-destination cards give 0. That makes 2 + 1 + 1 = 4 destinations
        // across 3 jobs, which matches the counts line.
        QCOMPARE(dividers, (QList<int> { 1, 0, 0 }));
        const QStringList texts = d.texts();
        for (const QString& expected : QStringList { "DOCUMENTS", "Backup SSD", "Local", "Network",
                 "Versioned", "The destination volume is not mounted." })
            QVERIFY2(texts.contains(expected), qPrintable(expected + " in " + texts.join(" | ")));

        // The spy exists before the click, and the check polls because the refresh can arrive
        // after the click returns; ">= 1" allows extra passes.
        QSignalSpy refreshed(&d.hub.state->monitor(), &DestinationMonitor::refreshed);
        QTest::mouseClick(d.section().checkNowButton(), Qt::LeftButton);
        MV_TRY_VERIFY(refreshed.size() >= 1);
        QVERIFY(test::saveLightAndDark(*d.view, "dashboard-destinations"));
    }

    // Without jobs: both counts 0, "Check Now", and the empty state whose "Add Backup" asks for a new job.
    void noJobs()
    {
        Destinations d;
        d.open();
        QCOMPARE(d.section().countsText(), "0 destinations across 0 jobs");
        QVERIFY(d.texts().contains("No destinations"));
        QVERIFY(d.texts().contains("Destinations are added inside a backup job."));
        QList<NavigationRequest> asked;
        connect(&d.hub.context().requests, &ProgramRequests::navigationRequested, this,
            [&](const NavigationRequest& request) { asked.append(request); });
        QTest::mouseClick(d.section().findChild<EmptyStateView*>()->actionButton(), Qt::LeftButton);
        // Expects exactly one request: a newJob target that carries no job id.
        QCOMPARE(asked, (QList<NavigationRequest> { { NavigationRequest::Target::newJob, std::nullopt } }));
        QVERIFY(test::saveLightAndDark(*d.view, "dashboard-destinations-empty"));
    }

    // A job without destinations keeps its header with a count of 0; a single destination has no divider.
    void jobWithoutDestinations()
    {
        Destinations d;
        d.hub.addJob("Empty", {});
        d.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        d.open();
        // "Empty" has no destinations but still counts as a job, giving 0 + 1 = 1 destination
        // (singular) across 2 jobs; neither single-or-empty card has a divider.
        QCOMPARE(d.section().countsText(), "1 destination across 2 jobs");
        QCOMPARE(d.section().findChildren<SectionHeader*>().size(), 2);
        QCOMPARE(d.section().findChildren<Hairline*>().size(), 0);
    }

    // The menu per kind: SSH offers "Test Connection", the others show their folder.
    void menus()
    {
        Destinations d;
        d.hub.addJob("Docs", { { "ssd", BackupMode::mirror } });
        addSshJob(d, "backup.example.org");
        d.open();
        // Uses both the menu button's fillMenu and the row's own. Only the third item differs
        // between kinds: the SSH row has "Test Connection" where the local one has "Show in File
        // Manager".
        QCOMPARE(test::menuItems([&](QMenu& m) { d.row("ssd")->menuButton()->fillMenu(m); }),
            (QStringList { "Run Now", "Edit Job\u2026", "Show in File Manager", "Show History" }));
        QCOMPARE(test::menuItems([&](QMenu& m) { d.row("Server")->fillMenu(m); }),
            (QStringList { "Run Now", "Edit Job\u2026", "Test Connection", "Show History" }));

        // Read back from the store, so the id and path are the stored ones that the menu actions
        // act on.
        const BackupJob docs = d.hub.store.config().jobs[0];
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { d.row("ssd")->fillMenu(m); }, "Show in File Manager"));
        // The prompts collect the URL they were asked to open, here the destination path as a
        // local file URL.
        QCOMPARE(d.prompts.opened, (QList<QUrl> { QUrl::fromLocalFile(docs.destinations[0].path) }));
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { d.row("ssd")->fillMenu(m); }, "Edit Job\u2026"));
        QCOMPARE(d.view->editor()->job.id, docs.id);
        // Connected only at this point, so the list holds just the history request, which targets
        // activity with the job's id.
        QList<NavigationRequest> asked;
        connect(&d.hub.context().requests, &ProgramRequests::navigationRequested, this,
            [&](const NavigationRequest& request) { asked.append(request); });
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { d.row("ssd")->fillMenu(m); }, "Show History"));
        QCOMPARE(asked, (QList<NavigationRequest> { { NavigationRequest::Target::activity, docs.id } }));
    }

    // The probe's answer, whatever it is, becomes the banner.
    void testConnectionWithInvalidHost()
    {
        Destinations d;
        // The test checks only that the probe's answer reaches the banner. It polls because that
        // answer arrives after the menu action returns.
        addSshJob(d, "-oProxyCommand=evil");
        d.open();
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { d.row("Server")->fillMenu(m); }, "Test Connection"));
        MV_TRY_VERIFY(d.hub.context().requests.banner().has_value());
        QVERIFY2(d.hub.context().requests.banner()->startsWith("The server details are not valid."),
            qPrintable(*d.hub.context().requests.banner()));
    }

    // The facts with and without a next run, and the error only while the status calls for it.
    void factsAndErrorLine()
    {
        Destinations d;
        BackupJob job = d.hub.addJob(
            "Docs", { { "ssd", BackupMode::incremental }, { "nas", BackupMode::incremental } });
        // Only the first destination gets its own hourly schedule, a next run 1800 s (half an
        // hour) ahead, and a failed result whose error is one minute old.
        job.destinations[0].usesJobSchedule = false;
        job.destinations[0].schedule.kind = ScheduleKind::hourly;
        job.destinations[0].nextRun = d.clock.now().addSecs(1800);
        job.destinations[0].lastResult = RunResult::failed;
        job.destinations[0].lastAttempt = d.clock.now().addSecs(-60);
        job.destinations[0].lastError = "The destination disk is full.";
        // The second keeps an error text but its last result is a success, so its row must hide
        // that stale error and show no next run.
        job.destinations[1].lastError = "An old error.";
        job.destinations[1].lastResult = RunResult::success;
        job.destinations[1].lastSuccess = d.clock.now().addSecs(-60);
        job.destinations[1].lastAttempt = d.clock.now().addSecs(-60);
        d.hub.store.replaceJob(job);
        d.open();
        const QStringList failed = test::visibleTexts(*d.row("ssd"));
        // On failure, the row's visible texts are printed joined by " | ".
        QVERIFY2(failed.contains("The destination disk is full."), qPrintable(failed.join(" | ")));
        QVERIFY(failed.contains("Hourly"));
        QVERIFY(std::any_of(
            failed.begin(), failed.end(), [](const QString& t) { return t.startsWith("Next "); }));
        const QStringList fine = test::visibleTexts(*d.row("nas"));
        QVERIFY2(!fine.contains("An old error."), qPrintable(fine.join(" | ")));
        QVERIFY(
            std::none_of(fine.begin(), fine.end(), [](const QString& t) { return t.startsWith("Next "); }));
    }
};

MV_UI_TEST_MAIN(tst_DestinationsSection)
#include "tst_DestinationsSection.moc"

/*
 * Widget tests for the panel's cards: the summary strip, job cards, live run cards, activity rows
 * and the progress metrics line. Each test builds an AppStateHarness, adds widgets to a test
 * column, shows it, and compares visible texts and accessor state. Several tests also save
 * screenshots. Some tests drive real runs by clicking, or by calling the job actions. Those tests
 * poll with the MV_TRY macros, because runs and status updates arrive asynchronously. The phase
 * test builds its harness once and keeps it in m_cardHub for every data row; cleanupTestCase
 * releases it.
 */
#include "model/ConfigurationStore.h"
#include "model/DemoData.h"
#include "shell/ActiveRunCard.h"
#include "shell/ActiveRunsSection.h"
#include "shell/ActivityRow.h"
#include "shell/DestinationStatusRow.h"
#include "shell/FolderTile.h"
#include "shell/JobCard.h"
#include "shell/SummaryStrip.h"
#include "support/IntegrationTimeout.h"
#include "support/state/AppStateHarness.h"
#include "support/state/SignalReceivers.h"
#include "support/state/SteppedRun.h"
#include "support/ui/AccessibleMenu.h"
#include "support/ui/PanelColumn.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/kit/AccentTextButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/MetricView.h"
#include "ui/kit/ProgressBarView.h"
#include "ui/kit/ProgressMetricsView.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/StatusDot.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/RunPresentation.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace mv;

namespace {

using Column = test::PanelColumn;

// The panel's section of live runs, following the run list as the panel does.
struct ActiveCards {
    // Pointer returned by the column's add, through which the tests read the section's card list.
    ActiveRunsSection* section;

    ActiveCards(ViewContext& context, Column& column)
        : section(column.add(new ActiveRunsSection(context)))
    {
    }

    // Yields the card only when the list holds exactly one entry and it is an ActiveRunCard,
    // otherwise nullptr. MV_TRY_VERIFY can therefore wait on it until a single run is showing.
    ActiveRunCard* only() const
    {
        const QList<QWidget*> cards = section->list().entries();
        return cards.size() == 1 ? qobject_cast<ActiveRunCard*>(cards.first()) : nullptr;
    }
};

QStringList menuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// Opens the card's context menu as a right click does and answers the menu on screen.
QMenu* openContextMenu(JobCard& card)
{
    // A point inside the card's top-left area; sendEvent delivers the event at once, so the menu
    // it opens is already the active popup, or nullptr if none opened.
    const QPoint inside(40, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, card.mapToGlobal(inside));
    QApplication::sendEvent(&card, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Every sample run began 150 seconds ago, whatever the phase, and fills only the fields that phase
// would have.
ActiveRun sampleRun(RunPhase phase)
{
    ActiveRun run;
    run.key = { QUuid::createUuid(), QUuid::createUuid() };
    run.jobName = QStringLiteral("Photos");
    run.destinationName = QStringLiteral("Backup Disk");
    run.sourcePath = QStringLiteral("/home/ada/Pictures/");
    RunProgress& progress = run.progress;
    progress.phase = phase;
    progress.startedAt = QDateTime::currentDateTimeUtc().addSecs(-150);
    switch (phase) {
    case RunPhase::queued:
        progress.message = QStringLiteral("Waiting for a free slot");
        break;
    case RunPhase::preparing:
        progress.message = QStringLiteral("Checking the destination");
        break;
    case RunPhase::running:
    case RunPhase::paused:
    case RunPhase::cancelling:
        // The figures behind the expected "40%" and "1,234 of 3,085 files".
        progress.fraction = 0.4;
        progress.bytesTransferred = 482'000'000;
        // A paused run still holds the last figures it measured.
        progress.bytesPerSecond = phase == RunPhase::running ? 1'200'000
            : phase == RunPhase::paused                      ? 600'000
                                                             : 0;
        progress.filesCompleted = 1'234;
        progress.filesTotal = 3'085;
        // A running run's 130 seconds show as "2m left"; the paused 46 seconds are held but not
        // shown, and a cancelling run has none.
        progress.etaSeconds = phase == RunPhase::running ? std::optional(130.0)
            : phase == RunPhase::paused                  ? std::optional(46.0)
                                                         : std::nullopt;
        progress.currentFile = QStringLiteral("2026/Summer in the mountains/IMG_4821.heic");
        progress.message
            = phase == RunPhase::paused ? QStringLiteral("Paused") : QStringLiteral("Stopping safely");
        // With no current file, a cancelling card shows its "Stopping safely" message on the
        // detail line instead.
        if (phase == RunPhase::cancelling)
            progress.currentFile.reset();
        break;
    default:
        // Terminal and waiting phases: only completed gets a full fraction, so the others draw an
        // indeterminate bar.
        progress.fraction = phase == RunPhase::completed ? std::optional(1.0) : std::nullopt;
        progress.message = phase == RunPhase::failed ? QStringLiteral("The destination is full") : QString();
        break;
    }
    return run;
}

} // namespace

class tst_PanelCards : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppStateHarness> m_cardHub;

private Q_SLOTS:
    // Drops the shared harness once all tests have finished.
    void cleanupTestCase() { m_cardHub.reset(); }

    // The demo's jobs at rest: the summary's figures, each job's status chip and destinations, a failed
    // job's tile in the danger colour, and the newest runs as activity rows.
    void demoAtRest()
    {
        test::AppStateHarness hub;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Demo jobs are made relative to the harness's support folder and the current moment, then
        // added before the state is built.
        const QList<BackupJob> jobs = DemoData::makeJobs(hub.support.path(), now);
        for (const BackupJob& job : jobs)
            hub.store.addJob(job);
        hub.build();
        for (const BackupRunRecord& record : DemoData::historyRecords(jobs, now))
            hub.state->history().begin(record);
        MV_TRY_VERIFY(!hub.context().history.recentRuns().empty());

        Column column;
        auto* strip = column.add(new SummaryStrip(hub.context().status, hub.store));
        QList<JobCard*> cards;
        for (const BackupJob& job : jobs)
            cards << column.add(new JobCard(hub.context(), job.id));
        const BackupRunRecord newest = hub.context().history.recentRuns().front();
        column.add(new ActivityRow(hub.context().status, newest, true));
        // Takes the second-newest record too, so the demo history needs at least two runs.
        column.add(new ActivityRow(hub.context().status, hub.context().history.recentRuns().at(1), false));
        QVERIFY(column.show());
        QVERIFY(column.shoot("cards-demo-idle"));

        // The demo holds three jobs, and the strip's figures are polled until they arrive.
        MV_TRY_COMPARE(strip->jobsCell()->value(), "3");
        QCOMPARE(strip->lastBackupCell()->label(), "LAST BACKUP");
        QVERIFY(strip->lastBackupCell()->value() != "Never");
        QVERIFY(strip->transferredCell()->value() != "Zero bytes");
        for (JobCard* card : cards) {
            const BackupJob job = *hub.store.job(card->jobID());
            const DestinationDisplayStatus status = hub.context().status.jobStatus(job.id);
            QCOMPARE(card->statusChip()->text(), status.text());
            QCOMPARE(card->accessibleName(), job.name + " backup, " + status.text());
            // A card shows at most two destination rows, fewer when the job has fewer.
            QCOMPARE(card->destinationRows().size(), std::min<int>(job.destinations.size(), 2));
            QCOMPARE(card->runButton()->title(), "Run Now");
        }
        // The demo's photo library failed last time: its tile turns to the danger colour.
        QCOMPARE(cards.at(2)->statusChip()->text(), "Failed");
        QCOMPARE(cards.at(2)->folderTile()->tint(), Palette::danger);
        QCOMPARE(cards.at(0)->folderTile()->tint(), Palette::accent);
        const QStringList texts = test::visibleTexts(column.window);
        QVERIFY(texts.contains(newest.jobName));
        // The newest row shows its job, and the arrow joins job and destination.
        QVERIFY(texts.contains("\u2192"));
    }

    // An empty configuration: no successful backup, no job, nothing moved.
    void summaryOfNothing()
    {
        test::AppStateHarness hub;
        hub.build();
        SummaryStrip strip(hub.context().status, hub.store);
        const QList<MetricView*> cells { strip.lastBackupCell(), strip.jobsCell(), strip.transferredCell() };
        QStringList shown;
        for (const MetricView* cell : cells)
            shown << cell->label() << cell->value();
        QCOMPARE(shown, (QStringList { "LAST BACKUP", "Never", "JOBS", "0", "TRANSFERRED", "Zero bytes" }));
    }

    // The metrics line as shown: three parts (speed, dot, amount) until a time left is known.
    void metricsLineParts_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<std::optional<double>>("eta");
        QTest::addColumn<QStringList>("texts");
        // With no speed and no time left, the line keeps three parts: a dash for speed, the dot
        // and the amount.
        QTest::newRow("nothing known")
            << 0.0 << std::optional<double>() << QStringList { "—", "·", "Building file list" };
        // 2,000 bytes per second reads "2 KB/s", and 90 seconds reads "1m left", giving five
        // parts.
        QTest::newRow("speed and time left")
            << 2'000.0 << std::optional(90.0)
            << QStringList { "2 KB/s", "·", "Building file list", "·", "1m left" };
        // rsync writes 0:00:00 while nothing moves yet: that is no time left.
        QTest::newRow("time left without speed")
            << 0.0 << std::optional(0.0) << QStringList { "—", "·", "Building file list" };
    }
    void metricsLineParts()
    {
        QFETCH(double, speed);
        QFETCH(std::optional<double>, eta);
        QFETCH(QStringList, texts);
        RunProgress progress;
        progress.phase = RunPhase::running;
        progress.bytesPerSecond = speed;
        progress.etaSeconds = eta;
        Column column;
        auto* line = column.add(new ProgressMetricsView(false));
        line->setParts(RunPresentation::metricsParts(progress));
        QVERIFY(column.show());
        QCOMPARE(test::visibleTexts(*line), texts);
        // Dropping the time left must fall back to the three-part line.
        progress.etaSeconds.reset();
        line->setParts(RunPresentation::metricsParts(progress));
        QCOMPARE(test::visibleTexts(*line).size(), 3);
    }

    // Each phase as the card draws it: chip, buttons, bar and detail line. The panel only shows live
    // phases, but the card renders every one.
    void activeCardPhases_data()
    {
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("indeterminate");
        // The live phases' texts from the percentage up to the detail line: a paused run moves nothing and
        // shows no speed or time left; a queued one has measured nothing and shows no figures at all.
        QTest::addColumn<QStringList>("figures");
        const QString file = QStringLiteral("2026/Summer in the mountains/IMG_4821.heic");
        // Queued shows only its message; preparing shows dashes for percentage and speed;
        // cancelling a dash for its zero speed.
        QTest::newRow("queued") << RunPhase::queued << QStringList { "Cancel" } << true
                                << QStringList { "Waiting for a free slot" };
        QTest::newRow("preparing") << RunPhase::preparing << QStringList { "Cancel" } << true
                                   << QStringList { "\u2014", "\u2014", "\u00b7", "Building file list",
                                          "Checking the destination" };
        QTest::newRow("running") << RunPhase::running << QStringList { "Pause", "Cancel" } << false
                                 << QStringList { "40%", "1.2 MB/s", "\u00b7", "1,234 of 3,085 files",
                                        "\u00b7", "2m left", file };
        QTest::newRow("paused") << RunPhase::paused << QStringList { "Resume", "Cancel" } << false
                                << QStringList { "40%", "1,234 of 3,085 files", file };
        QTest::newRow("cancelling") << RunPhase::cancelling << QStringList { "Cancel" } << false
                                    << QStringList { "40%", "\u2014", "\u00b7", "1,234 of 3,085 files",
                                           "Stopping safely" };
        QTest::newRow("waiting") << RunPhase::waiting << QStringList {} << true << QStringList {};
        QTest::newRow("completed") << RunPhase::completed << QStringList {} << false << QStringList {};
        QTest::newRow("failed") << RunPhase::failed << QStringList {} << true << QStringList {};
        QTest::newRow("cancelled") << RunPhase::cancelled << QStringList {} << true << QStringList {};
    }
    void activeCardPhases()
    {
        QFETCH(RunPhase, phase);
        QFETCH(QStringList, buttons);
        QFETCH(bool, indeterminate);
        QFETCH(QStringList, figures);
        // The cards only draw a sample run: the rows share one hub, which none of them changes.
        if (!m_cardHub) {
            m_cardHub = std::make_unique<test::AppStateHarness>();
            m_cardHub->build();
        }
        test::AppStateHarness& hub = *m_cardHub;
        Column column;
        const ActiveRun run = sampleRun(phase);
        auto* card = column.add(new ActiveRunCard(hub.context().jobs, hub.context().status, run));
        QVERIFY(column.show());
        QVERIFY(column.shoot("active-run-" + toString(phase)));

        QStringList shown;
        // Only visible buttons are collected, in pause-then-cancel order, so a hidden pause button
        // leaves just "Cancel".
        for (MVButton* button : { card->pauseButton(), card->cancelButton() }) {
            if (button->isVisible())
                shown << button->title();
        }
        QCOMPARE(shown, buttons);
        // An indeterminate bar is one with no fraction.
        QCOMPARE(!card->progressBar()->fraction().has_value(), indeterminate);
        const QStringList texts = test::visibleTexts(*card);
        // The first four texts are the job name, the chip, "Pictures" (the last folder of the
        // sample's source path) and the destination.
        const QStringList heading { "Photos", card->statusChip()->text(), "Pictures", "Backup Disk" };
        QVERIFY2(texts.mid(0, 4) == heading, qPrintable(texts.join(" | ")));
        // Phases with no figures skip the check, since their texts past the heading vary.
        if (!figures.isEmpty())
            QCOMPARE(texts.mid(4, figures.size()), figures);
        QCOMPARE(card->statusChip()->dot()->isPulsing(), phase == RunPhase::running);
        // A queued run waits for a slot: it has not started, and does not say it has.
        const bool saysStarted = std::any_of(
            texts.begin(), texts.end(), [](const QString& text) { return text.startsWith("Started "); });
        // Every sample has a start time, so only the card's own rule hides "Started" for a queued
        // run.
        QCOMPARE(saysStarted, phase != RunPhase::queued);
    }

    // A real run, slowed by the job's bandwidth limit, from the job card's "Run Now" through Pause,
    // Resume and Cancel until its active card is gone.
    void runPauseResumeCancel()
    {
        test::AppStateHarness hub;
        BackupJob job = hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        // A 1,000,000-byte file at a 1 KB/s limit takes on the order of a thousand seconds, so the
        // run is still live for every step.
        hub.files.write("source/Docs/big.bin", QByteArray(1'000'000, 'x'));
        job.options.bandwidthLimitKBps = 1;
        // The limit is stored before build, so the built state runs the job with it.
        hub.store.replaceJob(job);
        hub.build();
        Column column;
        auto* jobCard = column.add(new JobCard(hub.context(), job.id));
        ActiveCards active(hub.context(), column);
        QVERIFY(column.show());

        QTest::mouseClick(jobCard->runButton(), Qt::LeftButton);
        // Waits until exactly one live card shows and reports "Running".
        MV_TRY_VERIFY(active.only() && active.only()->statusChip()->text() == "Running");
        ActiveRunCard* card = active.only();
        MV_TRY_COMPARE(jobCard->runButton()->title(), "Running");
        QVERIFY(jobCard->runButton()->isBusy());
        // While busy, the run button shows no symbol.
        QVERIFY(!jobCard->runButton()->symbol());
        QCOMPARE(card->pauseButton()->title(), "Pause");
        QVERIFY(column.shoot("cards-run-running"));

        QTest::mouseClick(card->pauseButton(), Qt::LeftButton);
        MV_TRY_COMPARE(card->statusChip()->text(), "Paused");
        QCOMPARE(card->pauseButton()->title(), "Resume");
        // Pausing changes only the live card; the job card still reads "Running".
        QCOMPARE(jobCard->runButton()->title(), "Running");
        QVERIFY(column.shoot("cards-run-paused"));

        // The same button toggles back, now titled "Resume".
        QTest::mouseClick(card->pauseButton(), Qt::LeftButton);
        MV_TRY_COMPARE(card->statusChip()->text(), "Running");
        QCOMPARE(card->pauseButton()->title(), "Pause");

        QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
        // After cancelling, the card leaves the list, the job card is free again and the history
        // row records the run as cancelled.
        MV_TRY_COMPARE(active.section->list().count(), 0);
        MV_TRY_COMPARE(jobCard->runButton()->title(), "Run Now");
        MV_TRY_VERIFY(!hub.rows().empty() && hub.rows().front().result == RunResult::cancelled);
    }

    // Each opening of the context menu reads in full on the accessibility tree, also after the earlier
    // menus are gone.
    void contextMenuReadsAloudEachTime()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        hub.build();
        Column column;
        auto* card = column.add(new JobCard(hub.context(), job.id));
        QVERIFY(column.show());
        // Three openings in a row: each must give a complete accessible tree, not just the first.
        for (int opening = 1; opening <= 3; ++opening) {
            QPointer<QMenu> menu = openContextMenu(*card);
            QVERIFY(menu);
            // The accessibility helper renders separators as "-", unlike menuTexts' em dash.
            QCOMPARE(test::accessibleMenuItems(*menu),
                (QStringList {
                    "Open in Dashboard", "Run Now", "-", "Duplicate", "Disable", "-", "Delete\u2026" }));
            menu->close();
            // Waits until the closed menu is destroyed, so the next opening builds a fresh one.
            MV_TRY_VERIFY(menu.isNull());
        }
    }

    // A run's progress reaches its card by one route: the run list is the one subscriber of the
    // coordinator's run changes, and a sample updates the card in place.
    void progressReachesTheCardByOneRoute()
    {
        test::AppStateHarness hub;
        // The stepped run is set up before build and advances only when step is called.
        const test::SteppedRun run(hub);
        hub.build();
        Column column;
        ActiveCards active(hub.context(), column);
        QVERIFY(column.show());
        const RunKey key { run.job().id, run.job().destinations.first().id };
        hub.context().jobs.requestRun(run.job(), run.job().destinations.first());
        // The first reported progress reads 25%.
        MV_TRY_VERIFY(active.only() && test::visibleTexts(*active.only()).contains("25%"));
        const QPointer<ActiveRunCard> card = active.only();
        // Exactly one receiver is connected to the coordinator's run changes, so progress has no
        // second path to the card.
        QCOMPARE(test::receiverCount(hub.state->coordinator(), &BackupCoordinator::runChanged), 1);

        // One step raises the card to 50%.
        run.step();
        MV_TRY_VERIFY(test::visibleTexts(*card).contains("50%"));
        // The same card object is still the only entry, so the update was made in place rather
        // than by replacing the card.
        QCOMPARE(active.only(), card.data());
        QCOMPARE(card->key(), key);

        // Cancelling the run by its key removes the card.
        hub.context().jobs.cancel(key);
        MV_TRY_COMPARE(active.section->list().count(), 0);
    }

    // The context menu in its order, each entry acting through the state hub; a left click opens the
    // job in the dashboard.
    void contextMenuActions()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        hub.build();
        Column column;
        auto* card = column.add(new JobCard(hub.context(), job.id));
        QVERIFY(column.show());
        QSignalSpy navigation(&hub.context().requests, &ProgramRequests::navigationRequested);

        // A click near the top at the horizontal centre emits one navigation request for this job.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(navigation.at(0).at(0).value<NavigationRequest>(),
            (NavigationRequest { NavigationRequest::Target::job, job.id }));

        QMenu* menu = openContextMenu(*card);
        QVERIFY(menu);
        QCOMPARE(menuTexts(*menu),
            (QStringList {
                "Open in Dashboard", "Run Now", "—", "Duplicate", "Disable", "—", "Delete\u2026" }));
        // Index 3 is Duplicate, counting the separator at index 2; it stores a copy named "Docs
        // Copy".
        menu->actions().at(3)->trigger();
        menu->close();
        QStringList names;
        for (const BackupJob& stored : hub.store.config().jobs)
            names << stored.name;
        QCOMPARE(names, (QStringList { "Docs", "Docs Copy" }));

        QVERIFY(card->runButton()->isEnabled());
        // Disabling updates the store at once, while the card's run button follows asynchronously.
        card->toggleAction().trigger();
        QVERIFY(!hub.store.job(job.id)->isEnabled);
        MV_TRY_VERIFY(!card->runButton()->isEnabled());
        QCOMPARE(card->runButton()->title(), "Run Now");
        menu = openContextMenu(*card);
        QVERIFY(menu);
        // The disabled job's menu offers "Enable" in the same slot, and its "Run Now" entry stays
        // enabled.
        QCOMPARE(menuTexts(*menu).at(4), "Enable");
        QVERIFY(menu->actions().at(1)->isEnabled());
        menu->close();
        QVERIFY(column.shoot("job-card-off"));

        // Deleting asks first: the card hands the job to the panel, whose confirmation deletes it.
        QSignalSpy deletion(&hub.context().jobs, &JobActions::pendingDeletionChanged);
        // Deleting only records the pending deletion and emits one change; the job stays stored
        // until deleteJob is called.
        card->deleteAction().trigger();
        QCOMPARE(deletion.size(), 1);
        QCOMPARE(hub.context().jobs.pendingDeletion()->id, job.id);
        QVERIFY(hub.store.job(job.id));
        hub.context().jobs.deleteJob(*hub.context().jobs.pendingDeletion());
        QVERIFY(!hub.store.job(job.id));
        // Only the duplicate is left.
        QCOMPARE(hub.store.config().jobs.size(), 1);
    }

    // Three destinations: two rows and "+1 more"; once pressed, every row stays for the card's life.
    void hiddenDestinations()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Docs",
            { { "ssd", BackupMode::incremental }, { "nas", BackupMode::mirror },
                { "usb", BackupMode::versioned } });
        // A job with no destinations, for the empty card's case.
        const BackupJob bare = hub.addJob("Empty", {});
        hub.build();
        Column column;
        auto* card = column.add(new JobCard(hub.context(), job.id));
        auto* empty = column.add(new JobCard(hub.context(), bare.id));
        QVERIFY(column.show());
        QVERIFY(column.shoot("job-card-three-destinations"));

        QCOMPARE(card->destinationRows().size(), 2);
        QVERIFY(card->moreButton()->isVisible());
        QCOMPARE(card->moreButton()->text(), "+1 more");
        QVERIFY(test::visibleTexts(*card).contains("+1 more"));
        const DestinationDisplayStatus first
            = hub.context().status.destinationStatus(job.id, job.destinations.at(0).id);
        // The tooltip is the status detail when there is one, else the destination's display path.
        QCOMPARE(card->destinationRows().at(0)->toolTip(),
            first.detail.value_or(job.destinations.at(0).displayPath()));
        QCOMPARE(card->destinationRows().at(0)->accessibleName(), "ssd, " + first.text());

        // Pressing reveals the third row and hides the button.
        QTest::mouseClick(card->moreButton(), Qt::LeftButton);
        QCOMPARE(card->destinationRows().size(), 3);
        QVERIFY(!card->moreButton()->isVisible());
        // The enter event highlights the card, as hovering would.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)));
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->isHighlighted());
        // A change of the job refreshes the card in place: hover and revealed rows stay.
        hub.context().jobs.toggleJob(job);
        MV_TRY_COMPARE(card->statusChip()->text(), hub.context().status.jobStatus(job.id).text());
        QCOMPARE(card->destinationRows().size(), 3);
        QVERIFY(!card->moreButton()->isVisible());
        QVERIFY(card->isHighlighted());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        QVERIFY(!card->isHighlighted());

        // The empty card shows no rows, no "more" button and the "No destination" chip.
        QCOMPARE(empty->destinationRows().size(), 0);
        QVERIFY(!empty->moreButton()->isVisible());
        QCOMPARE(empty->statusChip()->text(), "No destination");
    }

    // The activity row names the job and the destination, or the destination alone, and shows an error
    // only for a run that did not succeed.
    void activityRows_data()
    {
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<bool>("showJob");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("error");
        // A failed run with the job shows job, arrow and destination plus the error; a success
        // without the job shows the destination alone.
        QTest::newRow("failed, with the job")
            << RunResult::failed << true << QStringList { "Docs", "\u2192", "ssd" } << true;
        QTest::newRow("success, destination alone")
            << RunResult::success << false << QStringList { "ssd" } << false;
    }
    void activityRows()
    {
        QFETCH(RunResult, result);
        QFETCH(bool, showJob);
        QFETCH(QStringList, names);
        QFETCH(bool, error);
        test::AppStateHarness hub;
        hub.build();
        BackupRunRecord record;
        record.id = QUuid::createUuid();
        record.jobName = "Docs";
        record.destinationName = "ssd";
        record.result = result;
        // Ages are told from the moment the statuses were computed for.
        record.startedAt = hub.context().status.moment().addSecs(-600);
        record.endedAt = record.startedAt.addSecs(60);
        record.errorSummary = "The destination is full";
        Column column;
        auto* row = column.add(new ActivityRow(hub.context().status, record, showJob));
        QVERIFY(column.show());
        const QStringList texts = test::visibleTexts(*row);
        for (const QString& name : names)
            QVERIFY2(texts.contains(name), qPrintable(texts.join(" | ")));
        QCOMPARE(texts.contains("The destination is full"), error);
        QVERIFY(texts.contains("9 min. ago"));
        // Names, the age and, only when failed, the error: five texts for the failed case, two for
        // the successful one.
        QCOMPARE(texts.size(), names.size() + (error ? 2 : 1));
    }
};

MV_UI_TEST_MAIN(tst_PanelCards)
#include "tst_PanelCards.moc"

/*
 * Checks the presentation helpers behind job cards, active-run rows and activity rows, each
 * against a table of inputs and the text, flag or colour they should give. Two helpers build the
 * fixtures: jobWith makes a job called "Photos" with as many destinations as asked, and runOf
 * makes an active run tied to one of those destinations in a chosen phase. The checks call the
 * presentation functions directly with a fixed clock, so no model, signal or event loop takes
 * part, and each data table feeds the slot of the same name without the suffix.
 */
#include "support/EnumCompare.h"
#include "ui/models/panel/ActiveRunPresentation.h"
#include "ui/models/panel/JobCardPresentation.h"
#include "ui/models/shared/ActivityRowPresentation.h"

#include <QtTest>

using namespace mv;

namespace {

// A fixed clock, so relative texts such as "Last run 5 min" and "2 hr. ago" come out the same
// whenever the tests run.
const QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

// The destinations are named "Disk 1" to "Disk N" in order; zero gives a job with no destinations,
// which busy uses as a job that owns none of the runs.
BackupJob jobWith(int destinations)
{
    BackupJob job = BackupJob::create(now);
    job.name = QStringLiteral("Photos");
    for (int i = 0; i < destinations; ++i) {
        BackupDestination destination = BackupDestination::create(now);
        destination.name = QStringLiteral("Disk %1").arg(i + 1);
        job.destinations.append(destination);
    }
    return job;
}

// The key pairs the job's id with the id of the destination at that index, so the index must lie
// within job.destinations; only the phase of the progress is set.
ActiveRun runOf(const BackupJob& job, int destination, RunPhase phase)
{
    ActiveRun run;
    run.key = { job.id, job.destinations.at(destination).id };
    run.progress.phase = phase;
    return run;
}

} // namespace

class tst_CardPresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The card offers Cancel in every live phase, none once the run has ended.
    void cancel_data()
    {
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("queued") << RunPhase::queued << true;
        QTest::newRow("preparing") << RunPhase::preparing << true;
        QTest::newRow("running") << RunPhase::running << true;
        QTest::newRow("paused") << RunPhase::paused << true;
        QTest::newRow("cancelling") << RunPhase::cancelling << true;
        // A run waiting for a retry is treated as ended here, and the busy table below likewise
        // counts waiting as not busy.
        QTest::newRow("waiting") << RunPhase::waiting << false;
        QTest::newRow("completed") << RunPhase::completed << false;
        QTest::newRow("failed") << RunPhase::failed << false;
        QTest::newRow("cancelled") << RunPhase::cancelled << false;
    }
    void cancel()
    {
        QFETCH(RunPhase, phase);
        QFETCH(bool, cancel);
        QCOMPARE(ActiveRunPresentation::offersCancel(phase), cancel);
    }

    void sourceName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder") << "/home/ada/Photos"
                                << "Photos";
        // The trailing slash is dropped before the last component is taken, so the result matches
        // the row above.
        QTest::newRow("trailing slash") << "/home/ada/Photos/"
                                        << "Photos";
        // A path made of only the root has no last component, so the root itself is the name.
        QTest::newRow("root") << "/"
                              << "/";
    }
    void sourceName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(ActiveRunPresentation::sourceName(path), name);
    }

    // The current file wins unless it is empty; then a message, even an empty one, takes the row.
    void detailRow_data()
    {
        QTest::addColumn<std::optional<QString>>("file");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using Kind = ActiveRunPresentation::Detail::Kind;
        const std::optional<QString> none;
        // Both are set, and the file is chosen over the message.
        QTest::newRow("file") << std::optional<QString>("a/b.txt") << std::optional<QString>("Copying")
                              << int(Kind::file) << "a/b.txt";
        QTest::newRow("empty file, message")
            << std::optional<QString>("") << std::optional<QString>("Waiting for a free slot")
            << int(Kind::message) << "Waiting for a free slot";
        // An empty message still makes a message row with empty text, whereas no message at all
        // gives Kind::none.
        QTest::newRow("empty message") << none << std::optional<QString>("") << int(Kind::message) << "";
        QTest::newRow("nothing") << none << none << int(Kind::none) << "";
    }
    void detailRow()
    {
        QFETCH(std::optional<QString>, file);
        QFETCH(std::optional<QString>, message);
        QFETCH(int, kind);
        QFETCH(QString, text);
        RunProgress progress;
        progress.currentFile = file;
        progress.message = message;
        const ActiveRunPresentation::Detail detail = ActiveRunPresentation::detail(progress);
        QCOMPARE(int(detail.kind), kind);
        QCOMPARE(detail.text, text);
    }

    // Two destinations show in full; from three, two and "+N more" until the person asks for all.
    void hiddenDestinations_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("more");
        // From three destinations on, two stay visible and the rest are counted: for five, 5 - 2 =
        // 3 gives "+3 more".
        QTest::newRow("none") << 0 << false << 0 << "";
        QTest::newRow("two") << 2 << false << 2 << "";
        QTest::newRow("three") << 3 << false << 2 << "+1 more";
        QTest::newRow("five") << 5 << false << 2 << "+3 more";
        // With showAll every destination shows and no "more" text is offered.
        QTest::newRow("three, all shown") << 3 << true << 3 << "";
    }
    void hiddenDestinations()
    {
        QFETCH(int, count);
        QFETCH(bool, showAll);
        QFETCH(int, visible);
        QFETCH(QString, more);
        const BackupJob job = jobWith(count);
        const QList<BackupDestination> shown = JobCardPresentation::visibleDestinations(job, showAll);
        QCOMPARE(shown.size(), visible);
        // The visible ones must be the job's first destinations in their order, not just the right
        // number of them.
        QCOMPARE(shown, job.destinations.first(visible));
        // No "more" text becomes an empty string through value_or, so the rows without one expect
        // "".
        QCOMPARE(JobCardPresentation::moreDestinationsText(job, showAll).value_or(QString()), more);
    }

    // A job is busy while one of its destinations has a run before `waiting`; another job's run does
    // not count.
    void busy_data()
    {
        QTest::addColumn<QList<RunPhase>>("phases");
        QTest::addColumn<bool>("busy");
        QTest::newRow("no runs") << QList<RunPhase> {} << false;
        QTest::newRow("queued") << QList<RunPhase> { RunPhase::queued } << true;
        QTest::newRow("stopping") << QList<RunPhase> { RunPhase::cancelling } << true;
        QTest::newRow("waiting for a retry") << QList<RunPhase> { RunPhase::waiting } << false;
        QTest::newRow("finished, then paused")
            << QList<RunPhase> { RunPhase::completed, RunPhase::paused } << true;
        QTest::newRow("all finished") << QList<RunPhase> { RunPhase::failed, RunPhase::cancelled } << false;
    }
    void busy()
    {
        QFETCH(QList<RunPhase>, phases);
        QFETCH(bool, busy);
        const BackupJob job = jobWith(2);
        const BackupJob other = jobWith(1);
        // The other job's running run is always in the list, so a busy result can only come from
        // this job's own runs; phase i goes to destination i, so a row may list at most two
        // phases.
        QList<ActiveRun> runs { runOf(other, 0, RunPhase::running) };
        for (int i = 0; i < phases.size(); ++i)
            runs.append(runOf(job, i, phases.at(i)));
        QCOMPARE(JobCardPresentation::isBusy(job, runs), busy);
        // A job with no destinations stays not busy even beside the other job's running run.
        QCOMPARE(JobCardPresentation::isBusy(jobWith(0), runs), false);
    }

    void folderTint_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("tint");
        QTest::newRow("failed") << int(StatusKind::failed) << int(PaletteRole::danger);
        QTest::newRow("needs review") << int(StatusKind::needsReview) << int(PaletteRole::danger);
        QTest::newRow("offline") << int(StatusKind::offline) << int(PaletteRole::offline);
        QTest::newRow("up to date") << int(StatusKind::upToDate) << int(PaletteRole::accent);
        // A status with no colour rule of its own falls back to the accent tint.
        QTest::newRow("a warning colour of its own")
            << int(StatusKind::interrupted) << int(PaletteRole::accent);
    }
    void folderTint()
    {
        QFETCH(int, status);
        QFETCH(int, tint);
        QCOMPARE(int(JobCardPresentation::folderTint(StatusKind(status))), tint);
    }

    void jobFooterAndTile()
    {
        BackupJob job = jobWith(1);
        // With no destination ever succeeding, the footer says so and the tile shows a plain
        // folder.
        QCOMPARE(JobCardPresentation::lastRunText(job, now), "Never run");
        QCOMPARE(JobCardPresentation::folderSymbol(job), "folder.fill");
        job.destinations[0].lastSuccess = now.addSecs(-300);
        job.source.volumeIdentity = QStringLiteral("uuid:1234");
        // A success 300 seconds before now gives 300 / 60 = 5 minutes; only the start is checked.
        QVERIFY(JobCardPresentation::lastRunText(job, now).startsWith("Last run 5 min"));
        // Once the source has a volume identity, the tile switches to the external drive symbol.
        QCOMPARE(JobCardPresentation::folderSymbol(job), "externaldrive.fill");
    }

    // The error line shows only for a run that did not succeed and left a non-empty summary.
    void activityErrorLine_data()
    {
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<std::optional<QString>>("line");
        QTest::addColumn<int>("dot");
        const std::optional<QString> none;
        const std::optional<QString> error("Destination is full");
        QTest::newRow("success keeps its summary to itself")
            << RunResult::success << error << none << int(PaletteRole::success);
        QTest::newRow("failed") << RunResult::failed << error << error << int(PaletteRole::danger);
        QTest::newRow("failed, empty summary")
            << RunResult::failed << std::optional<QString>("") << none << int(PaletteRole::danger);
        QTest::newRow("cancelled") << RunResult::cancelled << error << error << int(PaletteRole::warning);
        QTest::newRow("interrupted, no summary")
            << RunResult::interrupted << none << none << int(PaletteRole::warning);
        QTest::newRow("missed") << RunResult::missed << error << error << int(PaletteRole::warning);
        QTest::newRow("skipped") << RunResult::skipped << error << error << int(PaletteRole::warning);
        // A run still in progress has no error line and an accent dot.
        QTest::newRow("running") << RunResult::running << none << none << int(PaletteRole::accent);
    }
    void activityErrorLine()
    {
        QFETCH(RunResult, result);
        QFETCH(std::optional<QString>, summary);
        QFETCH(std::optional<QString>, line);
        QFETCH(int, dot);
        BackupRunRecord record;
        record.result = result;
        record.errorSummary = summary;
        QCOMPARE(ActivityRowPresentation::errorLine(record), line);
        QCOMPARE(int(ActivityRowPresentation::resultColor(result)), dot);
    }

    // A run still going is timed from its start, a finished one from its end.
    void activityTime()
    {
        BackupRunRecord record;
        // No end time is set, so the 7200 seconds since the start give "2 hr. ago".
        record.startedAt = now.addSecs(-2 * 3600);
        QCOMPARE(ActivityRowPresentation::timeText(record, now), "2 hr. ago");
        // Once the run has ended 120 seconds ago, the end time wins and gives "2 min. ago".
        record.endedAt = now.addSecs(-120);
        QCOMPARE(ActivityRowPresentation::timeText(record, now), "2 min. ago");
    }
};

// The helpers need no GUI, so a core application is enough to run the slots.
QTEST_GUILESS_MAIN(tst_CardPresentation)
#include "tst_CardPresentation.moc"

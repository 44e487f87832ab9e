/*
 * Tests SupportReportModel, which gathers a SupportReport asynchronously from the running
 * application state and keeps it. Fixture combines an AppStateHarness, a manual clock and fixed
 * system facts, with rsync set to a script that prints a version banner. Jobs must be added before
 * build(), which applies the settings, builds the hub and only then constructs the model.
 * gathered() starts a refresh and waits for reportChanged, and record() writes runs into history
 * with begin followed by update. The tests cover the full report text, which store and history
 * changes start a new gathering, and overlapping gatherings.
 */
#include "model/ConfigurationStore.h"
#include "support/ExecutableScript.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/state/AppStateHarness.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/support/SupportReportModel.h"

#include <QGuiApplication>
#include <QtTest>

using namespace mv;

namespace {

const QDateTime generated(QDate(2026, 3, 3), QTime(9, 5), Qt::UTC);

SystemFacts fixedFacts()
{
    // Fixed facts keep the System and Architecture lines independent of the machine running the
    // tests.
    return { {}, {}, QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("x86-64") };
}

// The state hub and the page's report model on a clock standing at 09:05 UTC on 3 March 2026, with rsync
// answering as 3.2.7.
struct Fixture {
    test::AppStateHarness hub;
    test::ManualClock clock { generated };
    // The script's first line carries the version, which the report reads as 3.2.7; the second
    // line is extra output.
    QString rsync = test::executableScript(hub.files, "rsync",
        "echo 'rsync  version 3.2.7  protocol version 31'\necho 'Copyright (C) 1996-2022'\n");
    // Held in an optional so the model can be constructed only after the hub is built.
    std::optional<SupportReportModel> model;

    void build()
    {
        // rsyncPath is stored before hub.build() so the built state uses the script.
        hub.settings([this](AppSettings& settings) { settings.rsyncPath = rsync; });
        hub.build();
        model.emplace(hub.context(), clock, fixedFacts());
    }

    const SupportReport& gathered()
    {
        // The spy is attached before refresh so a report finishing quickly still gets caught.
        QSignalSpy stored(&*model, &SupportReportModel::reportChanged);
        model->refresh();
        stored.wait(int(test::integrationTimeout.count()));
        return *model->report();
    }

    // Records a run of `destination` that ended with `result`, `minutesBefore` the clock's time.
    void record(const BackupJob& job, int destination, int minutesBefore, RunResult result,
        std::optional<QString> summary = std::nullopt)
    {
        // begin records the run as started; the result, an end 30 seconds later and the summary
        // are written afterwards through update.
        BackupRunRecord run = BackupRunRecord::of(
            job, job.destinations[destination], RunTrigger::manual, generated.addSecs(-60 * minutesBefore));
        hub.state->history().begin(run);
        run.result = result;
        run.endedAt = run.startedAt.addSecs(30);
        run.errorSummary = std::move(summary);
        hub.state->history().update(run);
    }

    // Polls until the history's stats count `count` runs, because recorded runs are not counted at
    // once.
    void awaitRecordedRuns(qint64 count) { MV_TRY_COMPARE(hub.context().history.stats().totalRuns, count); }

    QString paths() const
    {
        // The expected paths use the harness's real support folder, with the history file and Logs
        // directly inside it.
        const QString folder = hub.store.supportFolder();
        return QStringLiteral("Data folder: %1\nHistory file: %1/history.sqlite\nLogs: %1/Logs\n")
            .arg(folder);
    }
};

} // namespace

class tst_SupportReportModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing configured, nothing recorded: the fixed lines and the closing ones, rsync's version read.
    void emptyConfiguration()
    {
        Fixture f;
        f.build();
        // No report exists until the first gathering finishes.
        QVERIFY(!f.model->report());
        QCOMPARE(f.gathered().text(),
            QStringLiteral("Marrowvale support report\n"
                           "Generated: 3 Mar 2026 09:05:00\n"
                           "\n"
                           "App: Development build (build \u2014)\n"
                           "System: Debian GNU/Linux 12 (bookworm)\n"
                           "Architecture: x86-64\n"
                           "rsync: v3.2.7 at %1\n"
                           "\n"
                           "Jobs: 0\n"
                           "Destinations: 0 total, 0 enabled\n"
                           "Offline destinations: 0\n"
                           "Last successful backup: Never\n"
                           "Recorded runs: 0\n"
                           "Default mode: Incremental copy\n"
                           "Concurrent runs: 2\n"
                           "\n"
                           "%2"
                           "\n"
                           "No passwords or keyring items are included.\n"
                           "Review paths before sharing this report.")
                .arg(f.rsync, f.paths()));
        // The report held is handed out as a copy and stays whole.
        const SupportReport held = *f.model->report();
        // current() hands out a report equal to the one already held, and the held one is
        // unchanged afterwards.
        QCOMPARE(QCoro::waitFor(f.model->current()), held);
        QCOMPARE(*f.model->report(), held);
    }

    // Six failed runs, an interrupted and a cancelled one: the five newest failures, newest first, the one
    // without a summary ending "Failed" and the secret masked; the drive that is unplugged listed offline.
    void failuresAndOfflineDestinations()
    {
        Fixture f;
        const BackupJob docs = f.hub.addJob(
            "Docs", { { "ssd", BackupMode::incremental }, { "usb", BackupMode::incremental } });
        // The second destination is moved to a path under the test files that is never created, so
        // the monitor judges it offline.
        BackupJob unplugged = docs;
        unplugged.destinations[1].path = f.hub.files.filePath("unplugged/drive/usb");
        f.hub.store.replaceJob(unplugged);
        f.build();
        // Waiting for the monitor's refresh means availability is known before the report is
        // gathered.
        QSignalSpy judged(&f.hub.state->monitor(), &DestinationMonitor::refreshed);
        f.hub.state->monitor().refresh();
        QVERIFY(judged.wait(int(test::integrationTimeout.count())));

        // Eight runs are recorded: six failed, one interrupted and one cancelled. Only failures
        // are listed, so the oldest failure, 60 minutes back, falls outside the five.
        f.record(docs, 0, 60, RunResult::failed, QStringLiteral("Oldest failure"));
        f.record(docs, 0, 50, RunResult::failed, QStringLiteral("Permission denied"));
        // No summary is given, so this failure is listed as "Failed".
        f.record(docs, 1, 40, RunResult::failed);
        f.record(docs, 0, 35, RunResult::interrupted, QStringLiteral("Interrupted"));
        f.record(docs, 1, 30, RunResult::failed, QStringLiteral("ssh: passphrase=opensesame rejected"));
        f.record(docs, 0, 25, RunResult::cancelled, QStringLiteral("Cancelled"));
        // An empty summary is listed with nothing after the colon.
        f.record(docs, 0, 20, RunResult::failed, QString());
        // 10 minutes before the clock, this is the newest failure, printed at 08:55:00.
        f.record(docs, 0, 10, RunResult::failed, QStringLiteral("rsync exited with code 23."));
        // Gathering before all eight runs are counted could report a lower total.
        f.awaitRecordedRuns(8);

        const QString text = f.gathered().text();
        QCOMPARE(text,
            QStringLiteral(
                "Marrowvale support report\n"
                "Generated: 3 Mar 2026 09:05:00\n"
                "\n"
                "App: Development build (build \u2014)\n"
                "System: Debian GNU/Linux 12 (bookworm)\n"
                "Architecture: x86-64\n"
                "rsync: v3.2.7 at %1\n"
                "\n"
                "Jobs: 1\n"
                "Destinations: 2 total, 2 enabled\n"
                "Offline destinations: 1\n"
                "Last successful backup: Never\n"
                "Recorded runs: 8\n"
                "Default mode: Incremental copy\n"
                "Concurrent runs: 2\n"
                "\n"
                "%2"
                "\n"
                "Offline destinations\n"
                "- Docs \u2192 usb: usb is not available.\n"
                "\n"
                "Recent failures\n"
                "- 3 Mar 2026 08:55:00 \u00B7 Docs \u2192 ssd: rsync exited with code 23.\n"
                "- 3 Mar 2026 08:45:00 \u00B7 Docs \u2192 ssd: \n"
                "- 3 Mar 2026 08:35:00 \u00B7 Docs \u2192 usb: ssh: passphrase=\u2022\u2022\u2022 rejected\n"
                "- 3 Mar 2026 08:25:00 \u00B7 Docs \u2192 usb: Failed\n"
                "- 3 Mar 2026 08:15:00 \u00B7 Docs \u2192 ssd: Permission denied\n"
                "\n"
                "No passwords or keyring items are included.\n"
                "Review paths before sharing this report.")
                .arg(f.rsync, f.paths()));
        QVERIFY(!text.contains(QStringLiteral("opensesame")));
    }

    // A job added or deleted, or a run recorded, gathers again; a renamed job does not.
    void followsJobAndRunCounts()
    {
        Fixture f;
        const BackupJob docs = f.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        f.build();
        // The first gathering counts the one job.
        QCOMPARE(f.gathered().jobs, 1);

        BackupJob renamed = docs;
        renamed.name = QStringLiteral("Documents");
        f.hub.store.replaceJob(renamed);
        // Renaming keeps the job count, so no gathering starts.
        QVERIFY(!f.model->isGathering());

        // Moving the clock lets the test tell the new report's stamp from the first one.
        f.clock.set(generated.addSecs(60));
        f.hub.addJob("Photos", { { "usb", BackupMode::mirror } });
        // Adding a job starts a gathering immediately.
        QVERIFY(f.model->isGathering());
        MV_TRY_COMPARE(f.model->report()->jobs, 2);
        QCOMPARE(f.model->report()->generatedAt, generated.addSecs(60));

        f.hub.store.deleteJob(docs.id);
        MV_TRY_COMPARE(f.model->report()->jobs, 1);

        // The successful run raises the run count and sets a last success.
        f.record(docs, 0, 5, RunResult::success);
        MV_TRY_COMPARE(f.model->report()->totalRuns, 1);
        QVERIFY(f.model->report()->lastSuccess);
    }

    // Gatherings that overlap keep the one started last, whatever order they end in.
    void newestGatheringWins()
    {
        Fixture f;
        f.build();
        QSignalSpy stored(&*f.model, &SupportReportModel::reportChanged);
        // This gathering is started through gather() and kept but never awaited, so it overlaps
        // the refresh below.
        QCoro::Task<SupportReport> first = f.model->gather();
        f.clock.set(generated.addSecs(120));
        f.model->refresh();
        QVERIFY(stored.wait(int(test::integrationTimeout.count())));
        MV_TRY_VERIFY(!f.model->isGathering());
        // The stored report is the refresh started later, stamped 120 seconds on.
        QCOMPARE(f.model->report()->generatedAt, generated.addSecs(120));
        // Only one report was announced, so the earlier gathering's result was never stored.
        QCOMPARE(stored.count(), 1);
    }
};

int main(int argc, char** argv)
{
    // Dates as a person with the C locale in UTC reads them.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    // The time zone is fixed along with the locale, so dates print as the expected strings show.
    qputenv("TZ", "UTC");
    // The view objects hold the program's commands, which are QActions.
    QGuiApplication app(argc, argv);
    // The application is created before the test object, after the environment is set.
    tst_SupportReportModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SupportReportModel.moc"

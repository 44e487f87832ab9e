#include "coordination/RunPhaseGroups.h"
#include "coordination/SchedulerService.h"
#include "engine/restore/RestoreRequest.h"
#include "platform/WorkerPool.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/TaskOutcome.h"
#include "support/state/AppStateHarness.h"
#include "ui/models/editors/DestinationEditorModel.h"
#include "ui/models/editors/JobEditorModel.h"
#include "ui/models/panel/ActiveRunPresentation.h"
#include "ui/models/restore/RestoreSectionModel.h"
#include "ui/models/shared/RunPresentation.h"

#include <QtTest>

#include <chrono>
#include <memory>
#include <vector>

using namespace mv;
using namespace std::chrono_literals;
using Harness = mv::test::CoordinatorHarness;
using mv::test::HungShareFixture;
using mv::test::MainThreadStalls;
using mv::test::ScriptedRsync;
using mv::test::stallBound;
using mv::test::turnsWatched;

// A share that stops answering never holds the windows: every action that reaches a job's destination
// (admitting its runs, the queue moving on, the editor's Save, a restore's plan) asks it on a worker, while
// the main thread goes on turning, and a job on another disk still runs.
class tst_HungShare : public QObject {
    Q_OBJECT

    bool m_canMount = false;

    // How long the main thread went without turning, printed for the record, and checked.
    static void report(const char* action, const MainThreadStalls& stalls)
    {
        qInfo("%s: longest stall of the main thread %lld ms", action, qint64(stalls.longest().count()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_canMount = test::enterPrivateMountNamespace();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs of the share's job admitted or started while it hangs: the run waits for its folder without
    // holding the main thread or any other run, and goes on once the share answers.
    void runsWhileTheShareHangs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Run Now") << "Run Now";
        QTest::newRow("Run All, another job on a local disk") << "Run All";
        QTest::newRow("a scheduled run falls due") << "scheduled";
        QTest::newRow("the queue moves on") << "queue";
    }
    void runsWhileTheShareHangs()
    {
        QFETCH(QString, action);
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        const BackupJob shared = h.addJob("Shared", test::local("share/backups"));
        const BackupJob local = h.addJob("Local", test::local("ssd"));
        const RunKey sharedKey = Harness::key(shared);
        const RunKey localKey = Harness::key(local);

        if (action == "Run Now") {
            f.hang();
            h.coordinator.enqueue(shared, shared.destinations[0], RunTrigger::manual);
        } else if (action == "Run All") {
            f.hang();
            for (const BackupJob& job : { shared, local })
                h.coordinator.enqueue(job, job.destinations[0], RunTrigger::manual);
            MV_TRY_COMPARE(h.phase(localKey), "completed");
        } else if (action == "scheduled") {
            for (const BackupJob& job : { shared, local }) {
                h.store.updateDestination(job.id, job.destinations[0].id, [&h](BackupDestination& d) {
                    d.schedule.kind = ScheduleKind::hourly;
                    d.usesJobSchedule = false;
                    d.nextRun = h.clock.now();
                });
            }
            SchedulerService scheduler(h.store, h.clock);
            scheduler.onRunDue = [&h](const QUuid& jobID, const QUuid& destinationID, RunTrigger trigger) {
                const BackupJob job = h.store.job(jobID).value();
                h.coordinator.enqueue(job, *job.destination(destinationID), trigger);
            };
            f.hang();
            scheduler.start();
            MV_TRY_COMPARE(h.phase(localKey), "completed");
        } else {
            // The share's run waits behind the local one with its folder known; the queue moves on to it
            // once the local run ends.
            h.settings([](AppSettings& s) { s.maxConcurrentJobs = 1; });
            h.rsync.setBehaviour("ssd", ScriptedRsync::holdUntilReleased());
            h.enqueue(local);
            MV_TRY_COMPARE(h.phase(localKey), "running");
            h.enqueue(shared, false, RunTrigger::schedule);
            MV_TRY_COMPARE(h.message(sharedKey), "Waiting for a free slot");
            f.hang();
            h.rsync.release("ssd");
            MV_TRY_COMPARE(h.phase(localKey), "completed");
        }
        MV_TRY_VERIFY(f.share.wasAsked());
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        report(qPrintable(action), f.stalls);
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        QVERIFY(isLive(h.coordinator.run(sharedKey)->progress.phase));
        // A run still looking for its folder says, after a while, that the share does not answer.
        if (h.phase(sharedKey) == "queued") {
            QCOMPARE(h.message(sharedKey), "Looking for the destination");
            h.clock.advance(10s);
            MV_TRY_COMPARE(h.message(sharedKey), "The destination is not answering");
        }

        f.share.answer();
        MV_TRY_COMPARE(h.phase(sharedKey), "completed");
        QCOMPARE(test::TempDir::read(h.files.filePath("share-root/backups/a.txt")), "alpha");
    }

    // A run whose share stops answering after its transfer started: once it has had no news for a while
    // its card says the destination is not answering in place of its last figures, and after Cancel that
    // it will stop once the destination answers; a pause is a silence of the person's own. The share
    // answering again brings the run to its ending.
    void aTransferTheShareStopsAnswering_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("ending");
        QTest::newRow("the share answers again") << "none"
                                                 << "completed";
        QTest::newRow("Cancel while the share is silent") << "cancel when silent"
                                                          << "cancelled";
        QTest::newRow("Cancel, then the share is silent") << "cancel first"
                                                          << "cancelled";
        QTest::newRow("Pause and Resume while the share is silent") << "pause, then resume"
                                                                    << "completed";
        QTest::newRow("Pause and Cancel while the share is silent") << "pause, then cancel"
                                                                    << "cancelled";
    }
    void aTransferTheShareStopsAnswering()
    {
        QFETCH(QString, control);
        QFETCH(QString, ending);
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        const QString notAnswering = "The destination is not answering";
        const QString stopping = "Will stop once the destination answers";
        // The silence is counted on the test's clock, moved a second at a time until the entry tells it.
        const auto fallsSilent = [&h](const RunKey& key, const QString& text) {
            return QTest::qWaitFor(
                [&] {
                    h.clock.advance(1s);
                    return h.message(key) == text;
                },
                int(test::integrationTimeout.count()));
        };
        // The share hangs under a transfer that has started; rsync then waits on it.
        h.rsync.setBehaviour("backups", ScriptedRsync::holdUntilReleased());
        const RunKey key = h.enqueue(h.addJob("Shared", test::local("share/backups")));
        MV_TRY_COMPARE(h.phase(key), "running");
        f.share.hang();
        h.rsync.release("backups");
        MV_TRY_VERIFY(f.share.wasAsked());
        if (control == "cancel first") {
            h.coordinator.cancel(key.jobID, key.destinationID);
            QCOMPARE(h.message(key), "Stopping safely");
        }

        const QString silent = control == "cancel first" ? stopping : notAnswering;
        QVERIFY2(fallsSilent(key, silent), qPrintable("the run says: " + h.message(key)));
        const RunProgress progress = h.progress(key);
        QCOMPARE(ActiveRunPresentation::detail(progress).text, silent);
        QCOMPARE(RunPresentation::metricsParts(progress).last(), silent); // the dashboard's row
        QCOMPARE(RunPresentation::speedText(progress.bytesPerSecond), QStringLiteral("\u2014"));
        QVERIFY(!progress.etaSeconds);
        if (control == "cancel when silent") {
            h.coordinator.cancel(key.jobID, key.destinationID);
            QCOMPARE(h.message(key), stopping);
        } else if (control.startsWith("pause")) {
            h.coordinator.pause(key.jobID, key.destinationID);
            h.clock.advance(1min);
            QCOMPARE(h.message(key), "Paused");
            if (control == "pause, then resume") {
                h.coordinator.resume(key.jobID, key.destinationID);
                QCOMPARE(h.phase(key), "running");
                QCOMPARE(h.message(key), "");
                QVERIFY2(fallsSilent(key, notAnswering), qPrintable("the run says: " + h.message(key)));
            } else {
                h.coordinator.cancel(key.jobID, key.destinationID);
                QCOMPARE(h.message(key), "Stopping safely");
                QVERIFY2(fallsSilent(key, stopping), qPrintable("the run says: " + h.message(key)));
            }
        }

        f.share.answer();
        MV_TRY_COMPARE(h.phase(key), ending);
        if (ending == "completed")
            QCOMPARE(test::TempDir::read(h.files.filePath("share-root/backups/a.txt")), "alpha");
    }

    // Quit and Stop with a run held by the share: the quit waits its bound and goes, and the run's row says
    // cancelled, as the quit question told the person, at this launch and the next.
    void quitWithARunHeldByTheShare()
    {
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        h.settings([](AppSettings& s) { s.maxConcurrentJobs = 1; });
        h.rsync.setBehaviour("ssd", ScriptedRsync::holdUntilReleased());
        const RunKey local = h.enqueue(h.addJob("Local", test::local("ssd")));
        MV_TRY_COMPARE(h.phase(local), "running");
        const RunKey shared
            = h.enqueue(h.addJob("Shared", test::local("share/backups")), false, RunTrigger::schedule);
        f.hang();
        h.rsync.release("ssd");
        MV_TRY_COMPARE(h.phase(local), "completed");
        MV_TRY_VERIFY(f.share.wasAsked());
        QCOMPARE(h.phase(shared), "preparing");

        // The bound falls due on the clock while the quit waits.
        QTimer::singleShot(0, [&h] { h.clock.advance(8s); });
        QVERIFY(h.shutDown());
        const auto sharedRow = [&shared](const std::vector<BackupRunRecord>& rows) {
            return std::find_if(rows.begin(), rows.end(), [&shared](const BackupRunRecord& row) {
                return row.destinationID == shared.destinationID;
            })->result;
        };
        QCOMPARE(sharedRow(h.rows()), RunResult::cancelled);
        h.history.drain().waitForFinished();
        HistoryRepository relaunched(h.support.filePath("history.sqlite"), h.clock);
        QCOMPARE(sharedRow(relaunched.fetch(10, 0)), RunResult::cancelled);
    }

    // Save without a change checks the job's folders and fills in their drives: on a worker, the sheet
    // waiting for the answer.
    void saveWithoutAChange()
    {
        test::AppStateHarness hub;
        const BackupJob job
            = hub.addJob(QStringLiteral("Shared"), { { QStringLiteral("share"), BackupMode::incremental } });
        MV_MOUNT_HUNG_SHARE(f, m_canMount, hub.files.mkdir("share-root"), hub.files.filePath("share"));
        hub.build();
        JobEditorModel model(JobEditorContext::existing(job));

        f.hang();
        QCoro::Task<bool> saving = model.save(hub.context());
        MV_TRY_VERIFY(f.share.wasAsked());
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        report("Save without a change", f.stalls);
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");

        f.share.answer();
        QCOMPARE(test::waitForOutcome(std::move(saving)).value, true);
        QVERIFY(!model.errorMessage());
        QCOMPARE(hub.store.config().jobs.first().destinations.first().path, hub.files.filePath("share"));
    }

    // A person clicking around a share that stops answering: the Restore section's listings, the editors'
    // checks and a run's admission on it hold one worker between them, so a run of a job on the computer's
    // own disk still starts and ends; once the share answers, each click gets its answer.
    void clicksAroundTheHungShare()
    {
        test::AppStateHarness hub;
        const BackupJob shared
            = hub.addJob(QStringLiteral("Shared"), { { QStringLiteral("share"), BackupMode::incremental } });
        const BackupJob local
            = hub.addJob(QStringLiteral("Local"), { { QStringLiteral("ssd"), BackupMode::incremental } });
        constexpr int folders = 10;
        for (int i = 0; i < folders; ++i)
            hub.files.write(QStringLiteral("share-root/%1/a.txt").arg(i), "alpha");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, hub.files.filePath("share-root"), hub.files.filePath("share"));
        hub.build();
        const auto onShare = [&hub](int i) { return hub.files.filePath(QStringLiteral("share/%1").arg(i)); };
        QThreadPool& pool = WorkerPool::instance();
        MV_TRY_COMPARE(pool.activeThreadCount(), 0);

        f.hang();
        // 40 clicks: the backup and ten of its folders listed, ten destination sheets judging their folder
        // on the share and saving it, five job sheets saving the shared job and four picking a source there;
        // and a run of the shared job admitted.
        RestoreSectionModel restore(hub.context());
        restore.appear();
        for (int i = 0; i < folders; ++i)
            restore.open(onShare(i));
        std::vector<std::unique_ptr<DestinationEditorModel>> destinationSheets;
        for (int i = 0; i < folders; ++i) {
            BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
            destination.name = QStringLiteral("Share %1").arg(i);
            destination.kind = DestinationKind::local;
            auto& sheet = destinationSheets.emplace_back(std::make_unique<DestinationEditorModel>(
                DestinationEditorContext { QUuid::createUuid(), destination, true }, local.source.path,
                BackupMode::incremental, BackupSchedule {}, hub.context()));
            sheet->edit([&onShare, i](DestinationEditorState& state) { state.path = onShare(i); });
            sheet->save();
        }
        std::vector<std::unique_ptr<JobEditorModel>> jobSheets;
        std::vector<QCoro::Task<bool>> saves;
        for (int i = 0; i < 9; ++i) {
            auto& sheet = jobSheets.emplace_back(
                std::make_unique<JobEditorModel>(JobEditorContext::existing(shared)));
            if (i < 5)
                saves.push_back(sheet->save(hub.context()));
            else
                sheet->setSource(onShare(i));
        }
        // What the history says of a job's run: running until it ends.
        const auto result = [&hub](const BackupJob& job) {
            for (const BackupRunRecord& row : hub.rows()) {
                if (row.destinationID == job.destinations.first().id)
                    return row.result;
            }
            return RunResult::running;
        };
        BackupCoordinator& runs = hub.state->coordinator();
        runs.enqueue(shared, shared.destinations[0], RunTrigger::manual);
        // Making twenty sheets at once is the test's own work on the main thread, not a wait on the share.
        f.stalls.restart();
        MV_TRY_VERIFY(f.share.wasAsked());
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        report("40 clicks", f.stalls);
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        qInfo("workers held: %d of %d", pool.activeThreadCount(), pool.maxThreadCount());
        QVERIFY2(pool.activeThreadCount() <= 1, "the share holds more than one worker");
        QVERIFY(restore.isLoading());
        QVERIFY(destinationSheets.front()->isSaving());

        // The local job runs meanwhile.
        runs.enqueue(local, local.destinations[0], RunTrigger::manual);
        MV_TRY_COMPARE(result(local), RunResult::success);
        QCOMPARE(test::TempDir::read(hub.files.filePath("ssd/a.txt")), "alpha");
        QCOMPARE(result(shared), RunResult::running);

        // The share answers: the folder shown last is listed, the sheets are saved or resolved, the shared
        // job's run ends.
        f.share.answer();
        MV_TRY_VERIFY(!restore.isLoading());
        QCOMPARE(restore.currentPath(), onShare(folders - 1));
        QCOMPARE(restore.entries().size(), 1);
        QCOMPARE(restore.entries().first().name, "a.txt");
        for (const auto& sheet : destinationSheets) {
            MV_TRY_VERIFY(!sheet->isSaving());
            QCOMPARE(sheet->state().errorMessage, std::nullopt);
        }
        for (QCoro::Task<bool>& saving : saves)
            QCOMPARE(test::waitForOutcome(std::move(saving)).value, true);
        for (const auto& sheet : jobSheets)
            MV_TRY_VERIFY(!sheet->sizeLoading());
        for (int i = 5; i < 9; ++i) {
            QCOMPARE(jobSheets[i]->draft().source.path, onShare(i));
            QVERIFY(jobSheets[i]->draft().source.bookmark);
        }
        MV_TRY_COMPARE(result(shared), RunResult::success);
        QCOMPARE(test::TempDir::read(hub.files.filePath("share-root/a.txt")), "alpha");
    }

    // Restore all, to where the files came from, from a backup on the share: its plan and the question of
    // what it would write over are made on a worker.
    void restoreAllToTheOriginalPlace()
    {
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        h.files.write("share-root/backups/letters/1.txt", "alpha");
        h.files.write("share-root/backups/notes.txt", "beta");
        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = h.files.filePath("share/backups");
        request.items = { request.rootPath };
        request.useOriginalLocations = true;
        request.jobName = "Docs";
        request.sourcePath = h.files.mkdir("sources/Docs");
        request.destinationName = "Docs share";

        // As the Restore section does: what would be written over is asked first, then the restore starts.
        f.hang();
        QCoro::Task<RestoreCheck> confirming = h.restores.restoreRequiredConfirmation(request);
        MV_TRY_VERIFY(f.share.wasAsked());
        int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        f.share.answer();
        QCOMPARE(test::waitForOutcome(std::move(confirming)).value, RestoreCheck {});

        f.share.hang();
        h.restores.performRestore(request);
        MV_TRY_VERIFY(f.share.wasAsked());
        asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        report("Restore all", f.stalls);
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        QCOMPARE(toString(h.restores.restore()->progress.phase), "preparing");

        f.share.answer();
        MV_TRY_COMPARE(toString(h.restores.restore()->progress.phase), "completed");
        QCOMPARE(test::TempDir::read(h.files.filePath("sources/Docs/letters/1.txt")), "alpha");
    }

    // A restore from a backup on the share, which stops answering under its transfer: its card says that
    // the source is not answering, as a backup's does, after the same while on the clock, in place of figures
    // that no longer move; Cancel says it waits for the source. Once the share answers, the restore ends.
    void aRestoreOnAShareThatStopsAnswering_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("ending");
        QTest::newRow("the share answers again") << false << "The source folder is not answering"
                                                 << "completed";
        QTest::newRow("Cancel while the share is silent")
            << true << "Will stop once the source folder answers"
            << "cancelled";
    }
    void aRestoreOnAShareThatStopsAnswering()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, silent);
        QFETCH(QString, ending);
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        h.files.write("share-root/backups/notes.txt", "beta");
        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = h.files.filePath("share/backups");
        request.items = { request.rootPath };
        request.useOriginalLocations = true;
        request.jobName = "Docs";
        request.sourcePath = h.files.mkdir("sources/Docs");
        request.destinationName = "Docs share";
        h.rsync.setBehaviour("Docs", ScriptedRsync::holdUntilReleased());
        const auto progress = [&h] { return h.restores.restore()->progress; };

        h.restores.performRestore(request);
        MV_TRY_COMPARE(toString(progress().phase), "running");
        f.share.hang();
        h.rsync.release("Docs");
        MV_TRY_VERIFY(f.share.wasAsked());
        const QString notAnswering = "The source folder is not answering";
        const bool told = QTest::qWaitFor(
            [&] {
                h.clock.advance(1s);
                return progress().message == notAnswering;
            },
            int(test::integrationTimeout.count()));
        QVERIFY2(told, qPrintable("the restore says: " + progress().message.value_or("nothing")));
        QVERIFY(progress().notAnswering);
        QCOMPARE(progress().bytesPerSecond, 0);
        if (cancel) {
            h.restores.cancelRestore();
            QCOMPARE(toString(progress().phase), "cancelling");
        }
        QCOMPARE(RunPresentation::metricsParts(progress()).last(), silent);

        f.share.answer();
        MV_TRY_COMPARE(toString(progress().phase), ending);
        if (ending == "completed")
            QCOMPARE(test::TempDir::read(h.files.filePath("sources/Docs/notes.txt")), "beta");
    }
};

QTEST_MAIN(tst_HungShare)
#include "tst_HungShare.moc"

#include "coordination/RunEnding.h"
#include "coordination/SchedulerService.h"
#include "engine/place/PartialFolder.h"
#include "engine/rsync/RsyncProcessController.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppPaths.h"
#include "support/CoordinatorHarness.h"
#include "support/EndedProcess.h"
#include "support/EnumCompare.h"
#include "support/ExecutableScript.h"
#include "support/FileTime.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/SshServer.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace mv;
using namespace std::chrono_literals;
using mv::test::ManualClock;
using mv::test::NotificationServer;
using mv::test::ScriptedRsync;
using mv::test::stoppedChild;

using Harness = mv::test::CoordinatorHarness;
using mv::test::drive;
using mv::test::local;
using mv::test::Place;
using mv::test::ssh;

namespace {

// What an ending's run meets before it starts, said by name rather than parsed from a label.
struct EndingArrangement {
    bool destinationOffline = false; // the destination's folder lies under a volume that is not mounted
    bool toDrive = false; // a Google Drive destination with no client
    BackupMode mode = BackupMode::incremental;
    bool destinationHasExtras = false; // files a mirror would delete
    bool sourceEmptied = false;
    bool confirmedMirror = false;
    bool cancelWhileRunning = false;
};

QStringList logLines(const QString& path)
{
    return QString::fromUtf8(mv::test::TempDir::read(path)).split(u'\n', Qt::SkipEmptyParts);
}

// Every entry under `path`, hidden ones included, relative to it, with each file's bytes.
QStringList treeOf(const QString& path)
{
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        found << entry.filePath().mid(path.size() + 1)
                + (entry.isFile() ? " " + QString::fromUtf8(mv::test::TempDir::read(entry.filePath())) : "");
    }
    found.sort();
    return found;
}

// The lines that begin each attempt in a run's log.
QStringList attemptHeadings(const QString& path)
{
    return logLines(path).filter(QRegularExpression("^Attempt \\d+ of \\d+$"));
}

// rsync's whole-transfer progress, "  1.23M  45%  10.50MB/s  0:01:02 (xfr#3, to-chk=10/20)".
bool isProgressLine(const QString& line)
{
    static const QRegularExpression progress(
        R"(^\s*[\d.,]+[kKmMgGtTpP]?B?\s+\d{1,3}%\s+[\d.]+[kKmMgGtTpP]?B/s)");
    return progress.match(line).hasMatch();
}

} // namespace

Q_DECLARE_METATYPE(EndingArrangement)

class tst_BackupCoordinator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo("/usr/bin/rsync").isExecutable());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void turnedOffIsRefused_data()
    {
        QTest::addColumn<bool>("jobEnabled");
        QTest::addColumn<bool>("destinationEnabled");
        QTest::newRow("job") << false << true;
        QTest::newRow("destination") << true << false;
    }
    void turnedOffIsRefused()
    {
        QFETCH(bool, jobEnabled);
        QFETCH(bool, destinationEnabled);
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"));
        job.isEnabled = jobEnabled;
        job.destinations[0].isEnabled = destinationEnabled;
        const RunKey key = h.enqueue(job);

        QVERIFY(h.coordinator.runs().isEmpty());
        QCOMPARE(h.coordinator.issue()->title, QStringLiteral("This backup is turned off"));
        QCOMPARE(h.coordinator.issue()->message, QStringLiteral("Enable Docs before running it."));
        QVERIFY(!h.coordinator.issue()->recovery);
        QCOMPARE(h.lastResult(key), "none");
    }

    // One writer per folder: a run is refused while another live run (here one still queued behind a
    // limit of 1) writes to the same folder, however the folder is written.
    void secondWriterToAFolderIsRefused_data()
    {
        QTest::addColumn<Place>("first");
        QTest::addColumn<Place>("second");
        QTest::addColumn<bool>("busy");
        QTest::newRow("same path") << local("x") << local("x") << true;
        QTest::newRow("blanks, trailing slash, symbolic link")
            << local("x") << local("  link-to-x/ ") << true;
        QTest::newRow("other folder") << local("x") << local("y") << false;
        QTest::newRow("ssh, host case and trailing slash")
            << ssh("backup", "Example.COM", 22, "/srv/b/") << ssh("backup", "example.com", 22, "/srv/b")
            << true;
        QTest::newRow("ssh, bracketed address")
            << ssh("u", "[::1]", 22, "/b") << ssh("u", "::1", 22, "/b") << true;
        QTest::newRow("ssh, other port") << ssh("u", "h", 22, "/b") << ssh("u", "h", 2222, "/b") << false;
        QTest::newRow("ssh, other user") << ssh("u", "h", 22, "/b") << ssh("v", "h", 22, "/b") << false;
        QTest::newRow("drive, same folder") << drive("Photos") << drive("Photos") << true;
        QTest::newRow("drive, other folder") << drive("Photos") << drive("Music") << false;
    }
    void secondWriterToAFolderIsRefused()
    {
        QFETCH(Place, first);
        QFETCH(Place, second);
        QFETCH(bool, busy);
        Harness h;
        h.files.mkdir("x");
        QVERIFY(QFile::link(h.files.filePath("x"), h.files.filePath("link-to-x")));
        h.settings([](AppSettings& s) { s.maxConcurrentJobs = 1; });
        h.rsync.setBehaviour("blocker", ScriptedRsync::holdUntilReleased());
        const RunKey blocker = h.enqueue(h.addJob("Blocker", local("blocker")));
        const BackupJob a = h.addJob("A", first);
        const BackupJob b = h.addJob("B", second);
        const RunKey keyA = h.enqueue(a);
        const RunKey keyB = h.enqueue(b);

        QCOMPARE(h.phase(blocker), "preparing");
        QCOMPARE(h.phase(keyA), "queued");
        if (busy) {
            QCOMPARE(h.phase(keyB), "none");
            QCOMPARE(h.coordinator.issue()->title, QStringLiteral("Destination is busy"));
            QCOMPARE(h.coordinator.issue()->message,
                "A is already writing to " + a.destinations[0].displayPath() + ".");
            QCOMPARE(h.coordinator.issue()->recovery,
                "Wait for that run to finish. Marrowvale never writes to the same folder twice at once.");
            QCOMPARE(h.lastResult(keyB), "none");
        } else {
            QCOMPARE(h.phase(keyB), "queued");
            QVERIFY(!h.coordinator.issue());
            QCOMPARE(h.lastResult(keyB), "running");
        }
        MV_TRY_COMPARE(h.phase(blocker), "running"); // its checks are done before the folders go
    }

    // Runs nobody asked for at that moment (a schedule, a drive appearing) wait for a busy folder in the
    // queue instead of being refused: two jobs on one folder, due at the same ticks, both back up in
    // every period, and no issue is raised.
    void unattendedRunsWaitForABusyFolder()
    {
        Harness h;
        const QDateTime start = h.clock.now();
        BackupSchedule quarter;
        quarter.kind = ScheduleKind::everyFifteenMinutes;
        const auto scheduled = [&](const QString& name) {
            BackupJob job = h.addJob(name, local("shared"));
            job.destinations[0].schedule = quarter;
            job.destinations[0].nextRun = start;
            h.store.updateDestination(
                job.id, job.destinations[0].id, [&](BackupDestination& d) { d = job.destinations[0]; });
            return job;
        };
        const BackupJob a = scheduled("A");
        const BackupJob b = scheduled("B");
        SchedulerService scheduler(h.store, h.clock);
        scheduler.onRunDue = [&](const QUuid& jobID, const QUuid&, RunTrigger trigger) {
            const BackupJob job = h.store.job(jobID).value();
            h.coordinator.enqueue(job, job.destinations[0], trigger);
        };
        h.rsync.setBehaviour("shared", ScriptedRsync::holdUntilReleased());

        scheduler.start();
        // The scheduler hands the two on in no set order: whichever comes first writes, the other waits.
        MV_TRY_VERIFY(h.phase(Harness::key(a)) == "running" || h.phase(Harness::key(b)) == "running");
        const bool aFirst = h.phase(Harness::key(a)) == "running";
        const BackupJob& first = aFirst ? a : b;
        const BackupJob& second = aFirst ? b : a;
        QCOMPARE(h.phase(Harness::key(second)), "queued");
        QCOMPARE(h.message(Harness::key(second)),
            first.name + " is already writing to " + first.destinations[0].displayPath() + ".");
        QVERIFY(!h.coordinator.issue());
        h.rsync.release("shared");
        MV_TRY_COMPARE(h.phase(Harness::key(second)), "completed");

        h.clock.advance(15min);
        MV_TRY_COMPARE(h.recorded, 4);
        for (const BackupRunRecord& row : h.rows())
            QCOMPARE(row.result, RunResult::success);
        QCOMPARE(h.rsync.attempts("shared"), 4);
        QVERIFY(!h.coordinator.issue());
    }

    // min(max(n, 1), 4) runs are active at once; the rest wait in the queue and start as runs end. A key
    // already live is ignored without an issue.
    void concurrencyLimit_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("active");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("9") << 9 << 4;
    }
    void concurrencyLimit()
    {
        QFETCH(int, setting);
        QFETCH(int, active);
        Harness h;
        h.settings([setting](AppSettings& s) { s.maxConcurrentJobs = setting; });
        QList<RunKey> keys;
        for (int i = 0; i < 5; ++i) {
            const QString folder = QStringLiteral("d%1").arg(i);
            h.rsync.setBehaviour(folder, ScriptedRsync::holdUntilReleased());
            const BackupJob job = h.addJob(QStringLiteral("Job%1").arg(i), local(folder));
            keys.append(h.enqueue(job));
            h.enqueue(job);
        }
        QCOMPARE(h.coordinator.runs().size(), 5);
        QVERIFY(!h.coordinator.issue());
        QCOMPARE(h.coordinator.activeCount(), active);
        // All five are admitted at one moment of the manual clock: they are listed as they were admitted.
        QList<RunKey> listed;
        for (const ActiveRun& run : h.coordinator.activeRuns())
            listed.append(run.key);
        QCOMPARE(listed, keys);
        MV_TRY_COMPARE(h.rsync.attempts("d0"), 1);

        for (int i = 0; i < 5; ++i)
            h.rsync.release(QStringLiteral("d%1").arg(i));
        for (const RunKey& key : keys)
            MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rows().size(), size_t(5));
        QCOMPARE(h.finished.size(), 5);
        QCOMPARE(h.recorded, 5);
    }

    // "Pause All" pauses every transfer; a toggle resumes one, resume() the other.
    void pauseAll()
    {
        Harness h;
        h.rsync.setBehaviour("a", ScriptedRsync::holdUntilReleased());
        h.rsync.setBehaviour("b", ScriptedRsync::holdUntilReleased());
        const BackupJob jobA = h.addJob("A", local("a"));
        const BackupJob jobB = h.addJob("B", local("b"));
        const RunKey a = Harness::key(jobA);
        const RunKey b = Harness::key(jobB);

        for (const BackupJob& job : { jobA, jobB })
            h.coordinator.enqueue(job, job.destinations[0], RunTrigger::schedule);
        QCOMPARE(h.coordinator.runs().size(), 2);
        QVERIFY(!h.coordinator.issue());
        MV_TRY_COMPARE(h.phase(a), "running");
        MV_TRY_COMPARE(h.phase(b), "running");
        h.coordinator.pauseAll();
        QCOMPARE(h.phase(a), "paused");
        QCOMPARE(h.phase(b), "paused");
        h.coordinator.togglePause(a.jobID, a.destinationID);
        QCOMPARE(h.phase(a), "running");

        h.rsync.release("a");
        h.rsync.release("b");
        h.coordinator.resume(b.jobID, b.destinationID);
        MV_TRY_COMPARE(h.recorded, 2);
        QCOMPARE(h.rows().front().trigger, RunTrigger::schedule);
    }

    // A pause that comes before the transfer's child exists is kept: the child starts stopped, the run
    // stays paused, and a resume lets it finish. A resume before the start drops the pause.
    void pauseBeforeTheChildStarts_data()
    {
        QTest::addColumn<bool>("resumeBeforeStart");
        QTest::newRow("paused while preparing") << false;
        QTest::newRow("resumed before the start") << true;
    }
    void pauseBeforeTheChildStarts()
    {
        QFETCH(bool, resumeBeforeStart);
        Harness h;
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        QCOMPARE(h.phase(key), "preparing");
        h.coordinator.togglePause(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "paused");
        QCOMPARE(h.message(key), "Paused");
        if (resumeBeforeStart) {
            h.coordinator.togglePause(key.jobID, key.destinationID);
            QCOMPARE(h.phase(key), "preparing");
            MV_TRY_COMPARE(h.phase(key), "completed");
            return;
        }
        // The stand-in is stopped as it starts and stays so while the run stays paused.
        MV_TRY_VERIFY(stoppedChild() > 0);
        QCOMPARE(h.phase(key), "paused");
        h.coordinator.resume(key.jobID, key.destinationID);
        MV_TRY_COMPARE(stoppedChild(), 0);
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rsync.attempts("ssd"), 1);
    }

    // Held while the launch stops what an earlier process left writing: a run is admitted and waits in the
    // queue, however often the event loop turns, and starts once the hold ends.
    void startsWaitForTheHold()
    {
        Harness h;
        QPromise<void> stopping;
        stopping.start();
        h.coordinator.holdStartsUntil(stopping.future());
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        QCOMPARE(h.phase(key), "queued");
        QCoreApplication::processEvents();
        QCOMPARE(h.phase(key), "queued");
        QCOMPARE(h.rsync.attempts("ssd"), 0);

        stopping.finish();
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rsync.attempts("ssd"), 1);
    }

    // A queued run whose folder another active run writes is skipped; later runs start meanwhile, and it
    // starts once the folder is free.
    void pumpSkipsABusyFolder()
    {
        Harness h;
        h.settings([](AppSettings& s) {
            s.maxConcurrentJobs = 2;
            s.retryAttempts = 1;
        });
        h.rsync.setBehaviour("x", "[ $n = 1 ] && exit 23\n" + ScriptedRsync::holdUntilReleased());
        for (const QString folder : { "b", "d", "c" })
            h.rsync.setBehaviour(folder, ScriptedRsync::holdUntilReleased());
        const RunKey retrying = h.enqueue(h.addJob("Retrying", local("x")));
        MV_TRY_COMPARE(h.phase(retrying), "waiting");
        const RunKey b = h.enqueue(h.addJob("B", local("b")));
        const RunKey d = h.enqueue(h.addJob("D", local("d")));
        const RunKey queuedForX = h.enqueue(h.addJob("Q", local("x")));
        const RunKey c = h.enqueue(h.addJob("C", local("c")));
        QCOMPARE(h.phase(queuedForX), "queued");

        h.clock.advance(30s); // the retry goes on although two runs are active
        MV_TRY_COMPARE(h.rsync.attempts("x"), 2);
        h.rsync.release("b");
        h.rsync.release("d");
        MV_TRY_COMPARE(h.phase(b), "completed");
        MV_TRY_COMPARE(h.phase(d), "completed");
        MV_TRY_COMPARE(h.phase(c), "running");
        QCOMPARE(h.phase(queuedForX), "queued");

        h.rsync.release("x");
        MV_TRY_COMPARE(h.phase(retrying), "completed");
        MV_TRY_VERIFY(h.phase(queuedForX) != "queued");
        h.rsync.release("c");
        MV_TRY_COMPARE(h.phase(queuedForX), "completed");
    }

    // Each failed attempt waits for the retry delay and is retried with fresh checks; the history holds one
    // row for the whole run, and its one log every attempt.
    void retriesWithOneHistoryRow_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<RunResult>("result");
        QTest::newRow("third attempt succeeds") << 2 << RunResult::success;
        QTest::newRow("every attempt fails") << 3 << RunResult::failed;
    }
    void retriesWithOneHistoryRow()
    {
        QFETCH(int, failures);
        QFETCH(RunResult, result);
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = 30;
        });
        h.rsync.setBehaviour("ssd", QStringLiteral("[ $n -le %1 ] && exit 23").arg(failures));
        const qint64 start = h.clock.now().toSecsSinceEpoch();
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));

        for (int retry = 1; retry <= 2; ++retry) {
            MV_TRY_COMPARE(h.phase(key), "waiting");
            QCOMPARE(h.message(key), QStringLiteral("Retrying in 30s (%1/2)").arg(retry));
            QVERIFY(h.coordinator.activeRuns().isEmpty());
            QCOMPARE(h.rows().front().result, RunResult::running);
            h.clock.advance(29s);
            QCOMPARE(h.rsync.attempts("ssd"), retry);
            h.clock.advance(1s);
            MV_TRY_COMPARE(h.rsync.attempts("ssd"), retry + 1);
        }
        MV_TRY_COMPARE(h.phase(key), result == RunResult::success ? "completed" : "failed");
        QCOMPARE(h.rows().size(), size_t(1));
        QCOMPARE(h.rows().front().result, result);
        // The log is named by the run's key and the second its first transfer started; each attempt begins
        // with a line that says which.
        const QString prefix = key.jobID.toString(QUuid::WithoutBraces).toUpper() + '-'
            + key.destinationID.toString(QUuid::WithoutBraces).toUpper() + '-';
        QCOMPARE(h.logs(), QStringList { prefix + QString::number(start) + ".log" });
        QCOMPARE(h.rows().front().logPath, std::optional(AppPaths::logsDirectory() + '/' + h.logs().first()));
        QCOMPARE(attemptHeadings(*h.rows().front().logPath),
            QStringList({ "Attempt 1 of 3", "Attempt 2 of 3", "Attempt 3 of 3" }));
        QCOMPARE(h.finished.size(), 1);
    }

    // A retried run's row counts what every attempt did and leads to the run's one log, which holds every
    // attempt after a line that says which, however the run ends. The first attempt copies a.txt and b.txt
    // but cannot put c.txt where the backup holds a folder of that name, and neither can the next.
    void retriedRunCountsEveryAttempt_data()
    {
        QTest::addColumn<QString>("after"); // what happens once the first attempt has failed
        QTest::addColumn<int>("retries"); // retry waits that run out
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<int>("transfers");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("bytes"); // at least; exactly, unless it succeeds
        QTest::newRow("every attempt fails") << "" << 2 << RunResult::failed << 3 << qint64(2) << qint64(9);
        QTest::newRow("the folder goes before the last attempt")
            << "folder goes" << 2 << RunResult::success << 3 << qint64(3) << qint64(14);
        QTest::newRow("cancelled while waiting to retry")
            << "cancel" << 0 << RunResult::cancelled << 1 << qint64(2) << qint64(9);
        QTest::newRow("the source is gone at the retry")
            << "source goes" << 1 << RunResult::failed << 1 << qint64(2) << qint64(9);
    }
    void retriedRunCountsEveryAttempt()
    {
        QFETCH(QString, after);
        QFETCH(int, retries);
        QFETCH(RunResult, result);
        QFETCH(int, transfers);
        QFETCH(qint64, files);
        QFETCH(qint64, bytes);
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = 30;
        });
        const BackupJob job = h.addJob("Docs", local("ssd"));
        h.files.write("sources/Docs/c.txt", "gamma");
        h.files.write("ssd/c.txt/kept.txt", "an older version held a folder here");
        if (after == "folder goes")
            h.rsync.setBehaviour("ssd", "[ $n = 3 ] && rm -r \"$path/c.txt\"");
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "waiting");
        if (after == "source goes")
            QVERIFY(QDir(job.source.path).removeRecursively());
        for (int retry = 1; retry <= retries; ++retry) {
            MV_TRY_COMPARE(h.phase(key), "waiting");
            h.clock.advance(30s);
            MV_TRY_VERIFY(h.rsync.attempts("ssd") == retry + 1 || h.recorded == 1);
        }
        if (after == "cancel")
            h.coordinator.cancel(key.jobID, key.destinationID);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rsync.attempts("ssd"), transfers);
        QCOMPARE(h.rows().size(), size_t(1));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, result);
        QCOMPARE(row.filesCopied, files);
        QVERIFY(row.bytesTransferred >= bytes);
        if (result != RunResult::success)
            QCOMPARE(row.bytesTransferred, bytes);
        QVERIFY(row.logPath);
        QCOMPARE(h.logs(), QStringList { QFileInfo(*row.logPath).fileName() });
        QStringList headings;
        for (int attempt = 1; attempt <= transfers; ++attempt)
            headings << QStringLiteral("Attempt %1 of 3").arg(attempt);
        QCOMPARE(attemptHeadings(*row.logPath), headings);
        // What the first attempt copied follows its heading.
        const QStringList lines = logLines(*row.logPath);
        const qsizetype copied = lines.indexOf("XFER a.txt");
        QVERIFY(copied > lines.indexOf("Attempt 1 of 3"));
        QVERIFY(transfers == 1 || copied < lines.indexOf("Attempt 2 of 3"));
    }

    void retrySettings_data()
    {
        QTest::addColumn<qint64>("attemptsSetting");
        QTest::addColumn<qint64>("delaySetting");
        QTest::addColumn<std::optional<qint64>>("destinationLimit");
        QTest::addColumn<QString>("waiting"); // empty: no retry
        QTest::newRow("9 retries, 3 s")
            << qint64(9) << qint64(3) << std::optional<qint64>() << "Retrying in 5s (1/5)";
        QTest::newRow("0 s") << qint64(1) << qint64(0) << std::optional<qint64>() << "Retrying in 5s (1/1)";
        QTest::newRow("destination limit -2")
            << qint64(3) << qint64(30) << std::optional<qint64>(-2) << QString();
    }
    void retrySettings()
    {
        QFETCH(qint64, attemptsSetting);
        QFETCH(qint64, delaySetting);
        QFETCH(std::optional<qint64>, destinationLimit);
        QFETCH(QString, waiting);
        Harness h;
        h.settings([&](AppSettings& s) {
            s.retryAttempts = attemptsSetting;
            s.retryDelaySeconds = delaySetting;
        });
        h.rsync.setBehaviour("ssd", "exit 23");
        BackupJob job = h.addJob("Docs", local("ssd"));
        job.destinations[0].retryLimit = destinationLimit;
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.rsync.attempts("ssd"), 1);
        if (waiting.isEmpty()) {
            MV_TRY_COMPARE(h.phase(key), "failed");
        } else {
            MV_TRY_COMPARE(h.phase(key), "waiting");
            QCOMPARE(h.message(key), waiting);
        }
    }

    // Every ending's history row, destination status, entry, issue and notice.
    void endings_data()
    {
        QTest::addColumn<QString>("behaviour"); // of the stand-in, for folder "ssd"
        QTest::addColumn<EndingArrangement>("arrangement");
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("issue"); // title
        QTest::addColumn<QString>("notice"); // "title|body"

        const QString changed = "Some source files changed while copying. They will be picked up next time.";
        QTest::newRow("success") << "" << EndingArrangement {} << RunResult::success << ""
                                 << "" << RunPhase::completed << "Backup complete"
                                 << ""
                                 << "";
        QTest::newRow("exit 24") << "/usr/bin/rsync \"$@\"; exit 24" << EndingArrangement {}
                                 << RunResult::success << changed << changed << RunPhase::completed << changed
                                 << ""
                                 << "";
        QTest::newRow("failure, exit code")
            << "exit 23" << EndingArrangement {} << RunResult::failed
            << "Some files could not be transferred (rsync code 23)."
            << "Some files could not be transferred (rsync code 23)." << RunPhase::failed
            << "Some files could not be transferred (rsync code 23)."
            << "Docs failed"
            << "Docs could not finish|Docs could not be copied to Docs SSD. Some files could not be copied.";
        QTest::newRow("failure, error line")
            << "echo 'rsync: write failed: No space left on device (28)' >&2; exit 11" << EndingArrangement {}
            << RunResult::failed << "rsync: write failed: No space left on device (28)"
            << "rsync: write failed: No space left on device (28)" << RunPhase::failed
            << "rsync: write failed: No space left on device (28)"
            << "Docs failed"
            << "Docs could not finish|Docs could not be copied to Docs SSD. The destination is full.";
        const QString quota
            = "Your quota at the destination is used up: the file “/srv/ana/big.bin” could not be "
              "written. The log has the details.";
        QTest::newRow("failure, a quota used up")
            << "echo 'rsync: [receiver] write failed on \"/srv/ana/big.bin\": Disk quota exceeded (122)' "
               ">&2; "
               "exit 11"
            << EndingArrangement {} << RunResult::failed << quota << quota << RunPhase::failed << quota
            << "Docs failed"
            << "Docs could not finish|Docs could not be copied to Docs SSD. Your quota at the destination is "
               "used up.";
        QTest::newRow("cancelled") << ScriptedRsync::holdUntilReleased()
                                   << EndingArrangement { .cancelWhileRunning = true } << RunResult::cancelled
                                   << "Cancelled by the user. Partial files were kept."
                                   << "Cancelled" << RunPhase::cancelled
                                   << "Cancelled. Files already copied were kept."
                                   << ""
                                   << "";
        const QString offline
            = "Docs SSD is not available at %1. Reconnect the drive or share. Marrowvale did not "
              "create a replacement folder.";
        QTest::newRow("temporary preflight failure")
            << "" << EndingArrangement { .destinationOffline = true } << RunResult::failed << offline
            << offline << RunPhase::waiting << "Destination offline"
            << "Destination offline"
            << "Docs is waiting|" + offline;
        const QString nothing
            = "The source has no items after exclusions. Mirror would delete every file at the "
              "destination.";
        QTest::newRow("preflight failure") << ""
                                           << EndingArrangement { .mode = BackupMode::mirror,
                                                  .destinationHasExtras = true,
                                                  .sourceEmptied = true }
                                           << RunResult::failed
                                           << nothing
                + " Nothing was changed. Check that the source drive is mounted, then review the exclusion "
                  "rules."
                                           << nothing
                + " Nothing was changed. Check that the source drive is mounted, then review the exclusion "
                  "rules." << RunPhase::waiting
                                           << "Mirror stopped: nothing would be copied"
                                           << "Mirror stopped: nothing would be copied"
                                           << "Docs could not finish|Docs could not be copied to Docs SSD. "
                                              "Mirror stopped: nothing would be copied.";
        const QString noVersion
            = "The source has no items after exclusions. An empty snapshot would take the "
              "place of a version that holds your files. Nothing was changed, and every "
              "version was kept. Check that the source drive is mounted, then review the "
              "exclusion rules.";
        QTest::newRow("versioned preflight failure")
            << "" << EndingArrangement { .mode = BackupMode::versioned, .sourceEmptied = true }
            << RunResult::failed << noVersion << noVersion << RunPhase::waiting
            << "Versioned backup stopped: nothing would be copied"
            << "Versioned backup stopped: nothing would be copied"
            << "Docs could not finish|Docs could not be copied to Docs SSD. Versioned backup stopped: "
               "nothing "
               "would be copied.";
        const QString deletions
            = "Mirror would delete 2 items at Docs SSD. Open the dashboard to review and confirm.";
        QTest::newRow("mirror with deletions")
            << "" << EndingArrangement { .mode = BackupMode::mirror, .destinationHasExtras = true }
            << RunResult::skipped << deletions << deletions << RunPhase::waiting << "Needs confirmation"
            << "Mirror needs confirmation"
            << "Docs could not finish|Docs could not be copied to "
               "Docs SSD. Mirror would delete 2 items at Docs SSD.";
        QTest::newRow("confirmed mirror") << ""
                                          << EndingArrangement { .mode = BackupMode::mirror,
                                                 .destinationHasExtras = true,
                                                 .confirmedMirror = true }
                                          << RunResult::success << ""
                                          << "" << RunPhase::completed << "Backup complete"
                                          << ""
                                          << "";
        // Drive runs have a road of their own (tst_GoogleDriveRuns); one that cannot plan ends as any
        // run that could not start.
        const QString noClient
            = "Import the OAuth client JSON and sign in with Google first. Open Settings → Google Drive.";
        QTest::newRow("google drive without a client")
            << "" << EndingArrangement { .toDrive = true } << RunResult::failed << noClient << noClient
            << RunPhase::waiting << "Google Drive is not configured"
            << "Google Drive is not configured"
            << "Docs could not finish|Docs could not be copied to Docs SSD. Google Drive is not configured.";
    }
    void endings()
    {
        QFETCH(QString, behaviour);
        QFETCH(EndingArrangement, arrangement);
        QFETCH(RunResult, result);
        QFETCH(QString, summary);
        QFETCH(QString, lastError);
        QFETCH(RunPhase, phase);
        QFETCH(QString, message);
        QFETCH(QString, issue);
        QFETCH(QString, notice);
        Harness h;
        MV_TRY_VERIFY(h.notifications.authorized());
        h.rsync.setBehaviour("ssd", behaviour);
        const QString place = arrangement.destinationOffline ? "unmounted/ssd" : "ssd";
        BackupJob job = h.addJob("Docs", arrangement.toDrive ? drive("") : local(place), arrangement.mode);
        if (arrangement.destinationHasExtras) {
            h.files.write("ssd/old-1.txt", "x");
            h.files.write("ssd/old-2.txt", "y");
        }
        if (arrangement.sourceEmptied) {
            QFile::remove(job.source.path + "/a.txt");
            QFile::remove(job.source.path + "/b.txt");
        }
        const RunKey key = h.enqueue(job, arrangement.confirmedMirror);
        if (arrangement.cancelWhileRunning) {
            MV_TRY_COMPARE(h.phase(key), "running");
            h.coordinator.cancel(key.jobID, key.destinationID);
            QCOMPARE(h.phase(key), "cancelling");
            QCOMPARE(h.message(key), QStringLiteral("Stopping safely"));
        }
        MV_TRY_COMPARE(h.recorded, 1);
        summary.replace("%1", h.files.filePath(place));
        lastError.replace("%1", h.files.filePath(place));
        notice.replace("%1", h.files.filePath(place));

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, result);
        QCOMPARE(row.errorSummary.value_or(QString()), summary);
        QCOMPARE(row.endedAt, std::optional(h.clock.now()));
        QCOMPARE(row.destinationPath, job.destinations[0].displayPath());
        const BackupDestination status = h.destination(key);
        QCOMPARE(h.lastResult(key), toString(result));
        QCOMPARE(status.lastError.value_or(QString()), lastError);
        QCOMPARE(status.lastAttempt, std::optional(h.clock.now()));
        QCOMPARE(status.lastSuccess.has_value(), result == RunResult::success);
        QCOMPARE(h.phase(key), toString(phase));
        QCOMPARE(h.message(key), message);
        QCOMPARE(h.coordinator.issue() ? h.coordinator.issue()->title : QString(), issue);
        QVERIFY(h.finished == QList<RunKey> { key });
        if (result == RunResult::success) {
            QCOMPARE(h.progress(key).fraction.value_or(0), 1.0);
            QCOMPARE(mv::test::TempDir::read(h.files.filePath("ssd/a.txt")), QByteArray("alpha"));
            QCOMPARE(QFileInfo::exists(h.files.filePath("ssd/old-1.txt")), false);
            QVERIFY(row.logPath && QFileInfo::exists(*row.logPath));
        }
        if (arrangement.destinationHasExtras && result != RunResult::success)
            QVERIFY(QFileInfo::exists(h.files.filePath("ssd/old-1.txt")));
        if (notice.isEmpty()) {
            QVERIFY(h.server.settle(h.bus.connection()));
            QVERIFY(h.server.notices().isEmpty());
        } else {
            MV_TRY_COMPARE(h.server.notices().size(), 1);
            const auto received = h.server.notices().first();
            QCOMPARE(received.title + "|" + received.body, notice);
            // A failure asks for attention; waiting for a destination does not.
            QCOMPARE(received.hints.value("urgency"),
                QVariant::fromValue(uchar(received.title.endsWith(" could not finish") ? 2 : 1)));
        }
    }

    // rsync's transferred count already holds the updated files: a changed file counts once, as copied and
    // as updated, whatever else the run creates beside it (rsync creates folders and links too).
    void successCountsEachCopiedFileOnce_data()
    {
        QTest::addColumn<bool>("newItems");
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<qint64>("updated");
        QTest::newRow("a changed file") << false << qint64(1) << qint64(1);
        QTest::newRow("changed files beside new folders and a link") << true << qint64(3) << qint64(2);
    }
    void successCountsEachCopiedFileOnce()
    {
        QFETCH(bool, newItems);
        QFETCH(qint64, copied);
        QFETCH(qint64, updated);
        Harness h;
        const BackupJob job = h.addJob("Docs", local("ssd"));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.progress(key).filesCompleted, 2);

        h.clock.advance(std::chrono::seconds(7));
        for (const QString& name : newItems ? QStringList { "a.txt", "b.txt" } : QStringList { "a.txt" }) {
            QFile changed(job.source.path + '/' + name);
            QVERIFY(changed.open(QIODevice::Append));
            changed.write(" and more");
        }
        if (newItems) {
            h.files.write("sources/Docs/new/c.txt", "gamma");
            h.files.mkdir("sources/Docs/new/empty");
            QVERIFY(QFile::link("a.txt", job.source.path + "/a-link"));
        }
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 2);
        QCOMPARE(h.phase(key), "completed");
        QCOMPARE(h.rows().front().filesCopied, copied);
        QCOMPARE(h.rows().front().filesUpdated, updated);
        QCOMPARE(h.progress(key).filesCompleted, copied);
    }

    // Two runs of a destination in one second each keep a log of their own, so that neither row leads to
    // what the other did.
    void twoRunsInOneSecondKeepTheirOwnLogs()
    {
        Harness h;
        const BackupJob job = h.addJob("Docs", local("ssd"));
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 2);

        const std::vector<BackupRunRecord> rows = h.rows();
        QCOMPARE(h.logs().size(), 2);
        for (const BackupRunRecord& row : rows) {
            QVERIFY(row.logPath);
            QCOMPARE(attemptHeadings(*row.logPath).size(), 1);
        }
        QVERIFY(*rows[0].logPath != *rows[1].logPath);
    }

    // A notice for a success only when it copied more than 50,000,000 bytes or took more than 30 s.
    void successNotice_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("notifySuccess");
        QTest::addColumn<QString>("notice");
        QTest::newRow("50,000,000 bytes") << qint64(50'000'000) << true << "";
        QTest::newRow("50,000,001 bytes")
            << qint64(50'000'001) << true << "Docs is backed up|50 MB copied to Docs SSD in <time>.";
        QTest::newRow("1,000,000,000 bytes")
            << qint64(1'000'000'000) << true << "Docs is backed up|1 GB copied to Docs SSD in <time>.";
        QTest::newRow("switched off") << qint64(50'000'001) << false << "";
    }
    void successNotice()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, notifySuccess);
        QFETCH(QString, notice);
        Harness h;
        MV_TRY_VERIFY(h.notifications.authorized());
        h.settings([&](AppSettings& s) { s.notifySuccess = notifySuccess; });
        h.rsync.setBehaviour(
            "ssd", QStringLiteral("echo 'Total transferred file size: %1 bytes'; exit 0").arg(bytes));
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rows().front().bytesTransferred, bytes);
        if (notice.isEmpty()) {
            QVERIFY(h.server.settle(h.bus.connection()));
            QVERIFY(h.server.notices().isEmpty());
        } else {
            MV_TRY_COMPARE(h.server.notices().size(), 1);
            // The time is the stand-in's own, longer on a busy machine.
            const QString received = h.server.notices()[0].title + "|" + h.server.notices()[0].body;
            QCOMPARE(QString(received).replace(QRegularExpression(" in \\d+s\\.$"), " in <time>."), notice);
        }
    }
    void successNoticeDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("notice");
        QTest::newRow("20 s, 50,000,000 bytes") << 20.0 << qint64(50'000'000) << false;
        QTest::newRow("30 s") << 30.0 << qint64(0) << false;
        QTest::newRow("31 s") << 31.0 << qint64(0) << true;
    }
    void successNoticeDuration()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, bytes);
        QFETCH(bool, notice);
        QCOMPARE(RunEnding::deservesSuccessNotice(seconds, bytes), notice);
    }

    // The "is waiting" notice of an offline destination is posted once, until a run of it succeeds.
    void offlineNoticeOncePerDestination()
    {
        Harness h;
        MV_TRY_VERIFY(h.notifications.authorized());
        const BackupJob job = h.addJob("Docs", local("unmounted/ssd"));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 2);
        QVERIFY(h.server.settle(h.bus.connection()));
        QCOMPARE(h.server.notices().size(), 1);
        QCOMPARE(h.server.notices()[0].title, QStringLiteral("Docs is waiting"));

        h.files.mkdir("unmounted");
        h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        QDir(h.files.filePath("unmounted")).removeRecursively();
        h.enqueue(job);
        MV_TRY_COMPARE(h.server.notices().size(), 2);
        QCOMPARE(h.server.notices()[1].replacesId, h.server.notices()[0].id);
    }

    // A destination still away when the program starts again is the same absence: what the last process
    // stored tells it, so the new one does not announce it again.
    void offlineNoticeNotRepeatedAfterRelaunch()
    {
        Harness h;
        MV_TRY_VERIFY(h.notifications.authorized());
        const BackupJob job = h.addJob("Docs", local("unmounted/ssd"));
        h.enqueue(job);
        MV_TRY_COMPARE(h.server.notices().size(), 1);
        // A relaunch comes after the first process has recorded its run.
        MV_TRY_COMPARE(h.recorded, 1);
        {
            BackupCoordinator relaunched { h.store, h.history, h.notifications,
                GoogleDriveServices { h.googleAuth, h.credentials, h.driveConnection, h.log, h.googleResume },
                h.clock };
            QSignalSpy finished(&relaunched, &BackupCoordinator::runFinished);
            relaunched.enqueue(job, job.destinations.first(), RunTrigger::schedule, false);
            // Counted, not waited for: a check answered before the run awaits it ends the run within
            // enqueue(), before a wait could hear it.
            MV_TRY_COMPARE(finished.size(), 1);
        }
        QVERIFY(h.server.settle(h.bus.connection()));
        QCOMPARE(h.server.notices().size(), 1);
    }

    // A finished entry stays 6 s; queueing the key again within them keeps the new entry.
    void finishedEntryIsHeldSixSeconds()
    {
        Harness h;
        const BackupJob job = h.addJob("Docs", local("ssd"));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        h.clock.advance(5999ms);
        QCOMPARE(h.phase(key), "completed");
        h.clock.advance(1ms);
        QCOMPARE(h.phase(key), "none");

        h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        h.clock.advance(2s);
        h.rsync.setBehaviour("ssd", ScriptedRsync::holdUntilReleased());
        h.enqueue(job);
        h.clock.advance(5s);
        QVERIFY(h.phase(key) != "none");
        MV_TRY_COMPARE(h.phase(key), "running");
        h.rsync.release("ssd");
        MV_TRY_COMPARE(h.phase(key), "completed");
    }

    // A cancel ends the run cancelled at whatever step it comes, and no transfer starts after it.
    void cancelIsNeverLost_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("summary");
        const QString kept = "Cancelled by the user. Partial files were kept.";
        QTest::newRow("preparing") << "preparing" << 0 << "Cancelled by the user. Nothing was written.";
        QTest::newRow("waiting for a retry") << "waiting" << 1 << kept;
        QTest::newRow("running") << "running" << 1 << kept;
        QTest::newRow("paused") << "paused" << 1 << kept;
    }
    void cancelIsNeverLost()
    {
        QFETCH(QString, when);
        QFETCH(int, attempts);
        QFETCH(QString, summary);
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 3; });
        h.rsync.setBehaviour("ssd", when == "waiting" ? "exit 23" : ScriptedRsync::holdUntilReleased());
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        if (when == "waiting")
            MV_TRY_COMPARE(h.phase(key), "waiting");
        if (when == "running" || when == "paused") {
            MV_TRY_COMPARE(h.phase(key), "running");
            MV_TRY_VERIFY(h.rsync.pid("ssd") > 0); // the attempt is counted
        }
        if (when == "paused") {
            h.coordinator.togglePause(key.jobID, key.destinationID);
            QCOMPARE(h.phase(key), "paused");
        }
        h.coordinator.cancel(key.jobID, key.destinationID);
        MV_TRY_COMPARE(h.phase(key), "cancelled");
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QCOMPARE(h.rows().front().errorSummary, summary);
        QCOMPARE(h.lastResult(key), "cancelled");
        h.clock.advance(1h); // past any retry delay: no attempt follows, and the entry goes
        QCOMPARE(h.phase(key), "none");
        QCOMPARE(h.rsync.attempts("ssd"), attempts);
        QVERIFY(!h.coordinator.issue());
    }

    void cancelQueuedRestoresPreviousResult()
    {
        Harness h;
        h.settings([](AppSettings& s) { s.maxConcurrentJobs = 1; });
        h.rsync.setBehaviour("blocker", ScriptedRsync::holdUntilReleased());
        h.enqueue(h.addJob("Blocker", local("blocker")));
        BackupJob job = h.addJob("Docs", local("ssd"));
        h.store.updateDestination(
            job.id, job.destinations[0].id, [](BackupDestination& d) { d.lastResult = RunResult::failed; });
        job = *h.store.job(job.id);
        const RunKey key = h.enqueue(job);
        QCOMPARE(h.lastResult(key), "running");
        h.coordinator.cancel(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "none");
        QCOMPARE(h.lastResult(key), "failed");
        h.rsync.release("blocker");
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.rows().size(), size_t(1));
        QCOMPARE(h.rsync.attempts("ssd"), 0);
    }

    // Samples still on their way after a pause or a cancel update the figures but never make the run
    // "running" again; only resume() does.
    void lateSamplesKeepPausedAndCancelling()
    {
        Harness h;
        // The late sample is written by a helper in a session of its own, which the pause does not stop,
        // once the test has paused the run: a sample that is certain to arrive after the pause. The
        // samples start only once the helper has left the run's process group.
        h.rsync.setBehaviour("ssd",
            "sample() { printf '      %s  %s%%  1.00MB/s    0:00:01 (xfr#1, to-chk=1/2)\\r' \"$1\" \"$2\"; "
            "}\n"
            "late() { touch \"$control/late.away\"; while [ ! -f \"$control/late.go\" ]; do "
            "kill -0 $test 2>/dev/null || exit 1; nap 0.02; done; sample 2,000 75; }\n"
            "export -f sample late nap; export control test\n"
            "setsid bash -c late &\n"
            "while [ ! -f \"$control/late.away\" ]; do nap 0.01; done\n"
            "trap 'sample 1,000 50; nap 0.3; exit 20' TERM\n"
            "while true; do sample 1,000 50; nap 0.005; done");
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        MV_TRY_COMPARE(h.progress(key).fraction.value_or(0), 0.5);
        QList<RunPhase> phases;
        QObject::connect(&h.coordinator, &BackupCoordinator::runChanged, [&](const RunKey& changed) {
            if (const auto run = h.coordinator.run(changed); run && changed == key)
                phases.append(run->progress.phase);
        });

        h.coordinator.pause(key.jobID, key.destinationID);
        h.rsync.release("late");
        MV_TRY_COMPARE(h.progress(key).fraction.value_or(0), 0.75);
        QCOMPARE(h.phase(key), "paused");
        h.coordinator.resume(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "running");
        const qsizetype changesAtResume = phases.size();
        MV_TRY_VERIFY(phases.size() > changesAtResume);
        h.coordinator.cancel(key.jobID, key.destinationID);
        MV_TRY_COMPARE(h.phase(key), "cancelled");

        const qsizetype paused = phases.indexOf(RunPhase::paused);
        const qsizetype resumed = phases.indexOf(RunPhase::running, paused);
        const qsizetype cancelling = phases.indexOf(RunPhase::cancelling);
        QVERIFY(paused >= 0 && resumed > paused && cancelling > resumed);
        for (qsizetype i = paused; i < resumed; ++i)
            QCOMPARE(phases[i], RunPhase::paused);
        QVERIFY(!phases.mid(cancelling).contains(RunPhase::running));
    }

    // A file name shows only with the next sample; a sample without file totals keeps the counters, and
    // one whose remaining count exceeds its total counts nothing completed.
    void progressOfATransfer()
    {
        Harness h;
        const auto step = [](const QString& gate, const QString& line) {
            return "printf '" + line + "'\nwhile [ ! -f \"$control/" + gate + ".go\" ]; do nap 0.02; done\n";
        };
        h.rsync.setBehaviour("ssd",
            step("first", "XFER docs/a.txt\\n")
                + step("second", "      1,000  50%%  1.00MB/s    0:00:04 (xfr#1, to-chk=5/8)\\r")
                + step("third", "      2,000  75%%  2.00MB/s    0:00:02\\r")
                + step("ssd", "      3,000  90%%  2.00MB/s    0:00:01 (xfr#2, to-chk=9/8)\\r"));
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        const auto progress = [&] { return h.progress(key); };
        MV_TRY_COMPARE(h.phase(key), "running");
        QCOMPARE(progress().currentFile, std::nullopt);
        QCOMPARE(progress().fraction, std::nullopt);

        h.rsync.release("first");
        MV_TRY_COMPARE(progress().fraction, std::optional(0.5));
        QCOMPARE(progress().currentFile, "docs/a.txt");
        QCOMPARE(progress().message, std::nullopt);
        QCOMPARE(progress().bytesTransferred, 1000);
        QCOMPARE(progress().etaSeconds, std::optional(4.0));
        QCOMPARE(progress().filesTotal, 8);
        QCOMPARE(progress().filesCompleted, 3);

        h.rsync.release("second");
        MV_TRY_COMPARE(progress().fraction, std::optional(0.75));
        QCOMPARE(progress().bytesTransferred, 2000);
        QCOMPARE(progress().filesTotal, 8);
        QCOMPARE(progress().filesCompleted, 3);

        h.rsync.release("third");
        MV_TRY_COMPARE(progress().fraction, std::optional(0.9));
        QCOMPARE(progress().filesTotal, 8);
        QCOMPARE(progress().filesCompleted, 0);
        h.rsync.release("ssd");
        MV_TRY_COMPARE(h.phase(key), "completed");
    }

    // A name no sample follows is never shown: the relay hands it over, at the latest as the transfer
    // returns, and every change of the run until its end still shows no file.
    void aNameAloneShowsNothing()
    {
        Harness h;
        h.rsync.setBehaviour("ssd", "printf 'XFER docs/a.txt\\n'\nexit 23");
        QList<std::optional<QString>> shownFiles;
        QObject::connect(&h.coordinator, &BackupCoordinator::runChanged, [&](const RunKey& changed) {
            if (const auto run = h.coordinator.run(changed))
                shownFiles.append(run->progress.currentFile);
        });
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.lastResult(key), "failed");
        QVERIFY(!shownFiles.isEmpty());
        QVERIFY(!shownFiles.contains(QStringLiteral("docs/a.txt")));
    }

    // A retry whose wait ends while another run writes to its folder waits until that run has ended.
    void retryWaitsForAnotherWriter()
    {
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 1; });
        h.rsync.setBehaviour(
            "x", "[ $n = 1 ] && exit 23\n[ $n = 2 ] && " + ScriptedRsync::holdUntilReleased());
        const RunKey retrying = h.enqueue(h.addJob("Retrying", local("x")));
        MV_TRY_COMPARE(h.phase(retrying), "waiting");
        const BackupJob other = h.addJob("Other", local("x"));
        const RunKey writer = h.enqueue(other);
        MV_TRY_COMPARE(h.phase(writer), "running");
        MV_TRY_COMPARE(h.rsync.attempts("x"), 2);

        h.clock.advance(30s);
        MV_TRY_COMPARE(
            h.message(retrying), "Other is already writing to " + other.destinations[0].displayPath() + ".");
        QCOMPARE(h.phase(retrying), "waiting");
        QCOMPARE(h.rsync.attempts("x"), 2);

        h.rsync.release("x");
        MV_TRY_COMPARE(h.phase(writer), "completed");
        MV_TRY_COMPARE(h.phase(retrying), "completed");
        QCOMPARE(h.rsync.attempts("x"), 3);
    }

    // Two retries waiting for one folder: when its writer ends, one of them takes it, and the other waits
    // on, naming it, until that one has ended too.
    void retriesWaitingForOneFolderGoOneAtATime()
    {
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 1; });
        // Attempts 1 and 2 are the two runs' first; 3 is the writer's, 4 the first retry's.
        const QString holdFourth = QStringLiteral(
            "[ $n = 4 ] && while [ ! -f \"$control/$folder.4.go\" ]; do kill -0 $test 2>/dev/null || exit 1; "
            "nap 0.02; done");
        h.rsync.setBehaviour("x",
            "[ $n -le 2 ] && exit 23\n[ $n = 3 ] && " + ScriptedRsync::holdUntilReleased() + "\n"
                + holdFourth);
        const BackupJob first = h.addJob("First", local("x"));
        const BackupJob second = h.addJob("Second", local("x"));
        const RunKey firstKey = h.enqueue(first);
        MV_TRY_COMPARE(h.phase(firstKey), "waiting");
        const RunKey secondKey = h.enqueue(second);
        MV_TRY_COMPARE(h.phase(secondKey), "waiting");
        const RunKey writer = h.enqueue(h.addJob("Other", local("x")));
        MV_TRY_COMPARE(h.rsync.attempts("x"), 3);
        h.clock.advance(30s);
        MV_TRY_VERIFY(h.message(secondKey).startsWith("Other is already writing to "));
        QVERIFY(h.message(firstKey).startsWith("Other is already writing to "));

        h.rsync.release("x");
        MV_TRY_COMPARE(h.phase(writer), "completed");
        MV_TRY_COMPARE(h.rsync.attempts("x"), 4);
        const bool firstWrites = h.phase(firstKey) != "waiting";
        const RunKey writes = firstWrites ? firstKey : secondKey;
        const RunKey waits = firstWrites ? secondKey : firstKey;
        QCOMPARE(h.phase(waits), "waiting");
        QCOMPARE(h.message(waits),
            (firstWrites ? first : second).name + " is already writing to "
                + first.destinations[0].displayPath() + ".");

        h.rsync.release("x.4");
        MV_TRY_COMPARE(h.phase(writes), "completed");
        MV_TRY_COMPARE(h.phase(waits), "completed");
        QCOMPARE(h.rsync.attempts("x"), 5);
    }

    // Queueing a destination whose run waits for its retry ends the wait; the one run goes on.
    void enqueueDuringRetryWaitResumesTheRun()
    {
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 3; });
        h.rsync.setBehaviour("ssd", "[ $n = 1 ] && exit 23");
        const BackupJob job = h.addJob("Docs", local("ssd"));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "waiting");
        h.enqueue(job);
        h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rsync.attempts("ssd"), 2);
        QCOMPARE(h.rows().size(), size_t(1));
        QCOMPARE(h.finished.size(), 1);
    }

    // A versioned attempt that fails or is cancelled leaves no partial snapshot; a success prunes the old
    // ones beyond the retention.
    void versionedSnapshots_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<RunResult>("result");
        QTest::newRow("failed") << "/usr/bin/rsync \"$@\"; exit 23" << RunResult::failed;
        QTest::newRow("cancelled") << "/usr/bin/rsync \"$@\"; " + ScriptedRsync::markReached("copied") + "; "
                + ScriptedRsync::holdUntilReleased()
                                   << RunResult::cancelled;
        QTest::newRow("changed while copying") << "/usr/bin/rsync \"$@\"; exit 24" << RunResult::success;
        // Something in the way of the note's removal: the snapshot cannot be noted as finished.
        QTest::newRow("could not be marked finished")
            << "/usr/bin/rsync \"$@\" || exit; note=\"$(dirname "
               "\"$target\")/.marrowVale-unfinished-$(basename "
               "\"$target\")\"; rm \"$note\" && mkdir -p \"$note/in-the-way\"; exit 0"
            << RunResult::failed;
    }
    void versionedSnapshots()
    {
        QFETCH(QString, behaviour);
        QFETCH(RunResult, result);
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::versioned);
        job.destinations[0].retention = 1;
        const QString kept = h.files.mkdir("ssd/2026-01-01_000000");
        h.files.write("ssd/.marrowVale-versions", "Marrowvale versioned snapshots\n");
        h.rsync.setBehaviour("ssd", behaviour);
        const RunKey key = h.enqueue(job);
        if (result == RunResult::cancelled) {
            MV_TRY_VERIFY(h.rsync.hasReached("ssd", "copied")); // the copy is done; the stand-in holds
            h.coordinator.cancel(key.jobID, key.destinationID);
        }
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.rows().front().result, result);
        const QStringList snapshots
            = QDir(h.files.filePath("ssd")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (result == RunResult::success) {
            QCOMPARE(snapshots.size(), 1);
            QVERIFY(snapshots.first() != QFileInfo(kept).fileName());
            QCOMPARE(mv::test::TempDir::read(h.files.filePath("ssd/" + snapshots.first() + "/a.txt")),
                QByteArray("alpha"));
            QCOMPARE(h.message(key),
                QStringLiteral("Some source files changed while copying. They will be picked up next time."));
        } else {
            QCOMPARE(snapshots, QStringList { QFileInfo(kept).fileName() });
        }
    }

    // A source that holds nothing (emptied by accident, or the mount point of a drive that is away, with no
    // volume noted to tell) would make an empty snapshot the newest version and push out the ones that hold
    // the files: the run is refused, and the destination is left as the good runs left it. Folders left
    // standing with no file in them, or only files the exclusions leave out, are as empty; one file deep
    // down is not.
    void emptySourceKeepsEveryVersion_data()
    {
        QTest::addColumn<bool>("driveAway");
        QTest::addColumn<QStringList>("left"); // what the source holds at the third run; a folder ends in "/"
        QTest::addColumn<bool>("refused");
        QTest::newRow("emptied folder") << false << QStringList {} << true;
        QTest::newRow("drive away from its mount point") << true << QStringList {} << true;
        QTest::newRow("only empty folders left")
            << false << QStringList { "photos/2023/june/", "photos/2024/", "notes/" } << true;
        QTest::newRow("only excluded files left")
            << false
            << QStringList { "photos/2023/june/~lock.tmp", "photos/.rsync-partial/part.jpg",
                   "build/cache/blob.bin" }
            << true;
        QTest::newRow("one file deep down")
            << false << QStringList { "photos/2023/june/beach.jpg", "photos/2024/", "notes/" } << false;
    }
    void emptySourceKeepsEveryVersion()
    {
        QFETCH(bool, driveAway);
        QFETCH(QStringList, left);
        QFETCH(bool, refused);
        if (driveAway && !mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::versioned);
        job.destinations[0].retention = 2;
        job.options.customExclusions = { "*.tmp", "build/" };
        h.store.replaceJob(job);
        QVERIFY(!job.source.volumeIdentity);
        std::optional<mv::test::Mount> drive;
        if (driveAway) {
            QVERIFY(QFile::remove(job.source.path + "/a.txt") && QFile::remove(job.source.path + "/b.txt"));
            drive.emplace(mv::test::Mount::tmpfs(job.source.path));
            h.files.write("sources/Docs/a.txt", "alpha");
            h.files.write("sources/Docs/b.txt", "beta");
        }
        for (int run = 1; run <= 2; ++run) {
            h.enqueue(job);
            MV_TRY_COMPARE(h.recorded, run);
            QCOMPARE(h.rows().front().result, RunResult::success);
            h.clock.advance(7s); // past the finished entry's hold
        }
        const QString ssd = h.files.filePath("ssd");
        const QStringList versions = VersionedStore::snapshots(ssd);
        QCOMPARE(versions.size(), 2);
        const QStringList before = treeOf(ssd);

        if (driveAway)
            drive.reset();
        else
            QVERIFY(QFile::remove(job.source.path + "/a.txt") && QFile::remove(job.source.path + "/b.txt"));
        for (const QString& entry : left)
            entry.endsWith('/') ? void(h.files.mkdir("sources/Docs/" + entry))
                                : void(h.files.write("sources/Docs/" + entry, "kept"));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 3);

        if (!refused) {
            QCOMPARE(h.rows().front().result, RunResult::success);
            const QStringList now = VersionedStore::snapshots(ssd);
            QCOMPARE(now.size(), 2);
            QCOMPARE(now.last(), versions.first()); // the older one went by the retention
            QCOMPARE(
                mv::test::TempDir::read(now.first() + "/photos/2023/june/beach.jpg"), QByteArray("kept"));
            return;
        }
        QCOMPARE(h.rows().front().result, RunResult::failed);
        QVERIFY(h.rows().front().errorSummary->contains("Nothing was changed, and every version was kept."));
        QCOMPARE(h.message(key), "Versioned backup stopped: nothing would be copied");
        QCOMPARE(VersionedStore::snapshots(ssd), versions);
        QCOMPARE(treeOf(ssd), before);
        for (const QString& version : versions)
            QCOMPARE(mv::test::TempDir::read(version + "/a.txt"), QByteArray("alpha"));
    }

    // The folder chosen for versions may hold the person's own things named like snapshots. In a store this
    // program begins they are never versions: the runs' retention never removes them. In a store an earlier
    // copy began (its marker, no record of finished snapshots yet) the folders named like snapshots are its
    // versions, older than the runs', while a file is never one.
    void onlyTheStoresOwnSnapshotsArePruned_data()
    {
        QTest::addColumn<bool>("earlierStore");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QStringList>("versions"); // newest first: a run's by the version it holds
        QTest::addColumn<QStringList>("entries"); // what the folder holds afterwards, by name, likewise
        QTest::newRow("the person's own things")
            << false << 3 << QStringList { "run 3", "run 2" }
            << QStringList { "2023-07-14_0930", "2023-07-17_0800", "run 2", "run 3", "notes-2023.txt" };
        QTest::newRow("a store an earlier copy began")
            << true << 1 << QStringList { "run 1", "2023-07-16_0800" }
            << QStringList { "2023-07-16_0800", "2023-07-17_0800", "run 1", "notes-2023.txt" };
    }
    void onlyTheStoresOwnSnapshotsArePruned()
    {
        QFETCH(bool, earlierStore);
        QFETCH(int, runs);
        QFETCH(QStringList, versions);
        QFETCH(QStringList, entries);
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::versioned);
        job.destinations[0].retention = 2;
        h.files.write("ssd/2023-07-14_0930/camera-import.jpg", "the person's photo");
        h.files.write("ssd/2023-07-17_0800", "a file named like a snapshot");
        h.files.write("ssd/notes-2023.txt", "notes");
        if (earlierStore) {
            h.files.write("ssd/.marrowVale-versions", "Marrowvale versioned snapshots\n");
            h.files.write("ssd/2023-07-16_0800/photo.jpg", "an earlier copy's version");
        }
        for (int run = 1; run <= runs; ++run) {
            // Dated by the run: of equal size and written within a second, rsync would take it for unchanged.
            const QString version
                = h.files.write("sources/Docs/version.txt", "run " + QByteArray::number(run));
            QVERIFY(mv::test::setModified(version, h.clock.now()));
            h.enqueue(job);
            MV_TRY_COMPARE(h.recorded, run);
            QCOMPARE(h.rows().front().result, RunResult::success);
            QVERIFY(!h.coordinator.issue());
            h.clock.advance(7s); // past the finished entry's hold
        }

        const QString ssd = h.files.filePath("ssd");
        // A run's snapshot by the version it holds, anything else by its name.
        const auto label = [](const QString& path) {
            const QString version = path + "/version.txt";
            return QFileInfo::exists(version) ? QString::fromUtf8(mv::test::TempDir::read(version))
                                              : QFileInfo(path).fileName();
        };
        QStringList listed;
        for (const QString& snapshot : VersionedStore::snapshots(ssd))
            listed << label(snapshot);
        QCOMPARE(listed, versions);
        QStringList left;
        for (const QString& name : QDir(ssd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            left << label(ssd + '/' + name);
        QCOMPARE(left, entries);
        QCOMPARE(
            mv::test::TempDir::read(ssd + "/2023-07-17_0800"), QByteArray("a file named like a snapshot"));
        if (!earlierStore)
            QCOMPARE(mv::test::TempDir::read(ssd + "/2023-07-14_0930/camera-import.jpg"),
                QByteArray("the person's photo"));
    }

    // A destination unmounted under a running rsync lets it finish into a volume nobody can reach: the run
    // fails, naming the destination, in every mode.
    void destinationGoneMidRunFails_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental") << BackupMode::incremental;
        QTest::newRow("versioned") << BackupMode::versioned;
        QTest::newRow("mirror") << BackupMode::mirror;
    }
    void destinationGoneMidRunFails()
    {
        QFETCH(BackupMode, mode);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        h.settings([](AppSettings& s) { s.bandwidthLimitKBps = 100; });
        const QString drive = h.files.mkdir("drive");
        std::optional<mv::test::Mount> mounted(mv::test::Mount::tmpfs(drive));
        const BackupJob job = h.addJob("Docs", local("drive/backup"), mode);
        h.files.write("sources/Docs/big.bin", QByteArray(400'000, 'b'));
        const RunKey key = h.enqueue(job, true);
        MV_TRY_VERIFY(isWriting(drive, "big.bin"));

        mounted.reset(); // detached lazily, as rsync still writes there
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QVERIFY2(row.errorSummary.value_or("").startsWith(
                     "Docs SSD went away while it was being written, so this backup may be incomplete: "),
            qPrintable(row.errorSummary.value_or("none")));
        QCOMPARE(h.lastResult(key), "failed");
        QCOMPARE(h.coordinator.issue()->title, "Docs failed");
    }

    // A run the program could not end reads interrupted at the next start and leads to its log.
    void interruptedRowLeadsToItsLog()
    {
        Harness h;
        h.rsync.setBehaviour("ssd", ScriptedRsync::holdUntilReleased());
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        MV_TRY_COMPARE(h.phase(key), "running");

        const BackupRunRecord row = h.rowAfterRelaunch();
        QCOMPARE(row.result, RunResult::interrupted);
        QCOMPARE(row.errorSummary,
            std::optional<QString>("Marrowvale stopped before this run ended. Its log lists what was done."));
        QVERIFY(row.logPath);
        MV_TRY_VERIFY(QFileInfo::exists(*row.logPath));
        h.rsync.release("ssd");
    }

    // An unattended mirror run whose dry run fails says why in its row and leads to the dry run's log, which
    // holds rsync's report; nothing is deleted and no transfer starts.
    void failedMirrorPreviewLeadsToItsLog()
    {
        Harness h;
        const QString refused = "/srv/backup/locked";
        h.settings([&](AppSettings& s) {
            s.rsyncPath = mv::test::executableScript(h.files, "dry-run-fails",
                "for a in \"$@\"; do [ \"$a\" = --dry-run ] && { echo 'rsync: [receiver] mkdir \""
                    + refused.toUtf8()
                    + "\" failed: Permission denied (13)' >&2; exit 23; }; done\n"
                      "exec /usr/bin/rsync \"$@\"\n");
        });
        const BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::mirror);
        h.files.write("ssd/old-1.txt", "x");
        const RunKey key = h.enqueue(job, false, RunTrigger::schedule);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.startsWith("Marrowvale could not check what mirror would delete. ")
                && summary.contains(refused) && summary.endsWith(" Nothing was deleted."),
            qPrintable(summary));
        QCOMPARE(h.destination(key).lastError, row.errorSummary);
        QVERIFY(row.logPath);
        QVERIFY2(QFileInfo(*row.logPath).fileName().startsWith("mirror-preview-"), qPrintable(*row.logPath));
        QVERIFY(logLines(*row.logPath).join(u'\n').contains(refused));
        QCOMPARE(h.phase(key), "waiting");
        QVERIFY(QFileInfo::exists(h.files.filePath("ssd/old-1.txt")));
        QVERIFY(!QFileInfo::exists(h.files.filePath("ssd/a.txt")));
    }

    // rsync's partial folder lives only as long as a transfer needs it: a success leaves none, a failure
    // only the partial files the next run resumes from, and a run that never transfers none at all. Its
    // removal leaves the destination folder the times rsync gave it.
    void partialFolderIsTidied_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QStringList>("left"); // in the partial folder; none: no partial folder
        QTest::newRow("success") << "" << RunResult::success << QStringList();
        QTest::newRow("success after a killed run") << "leftovers" << RunResult::success << QStringList();
        QTest::newRow("failure keeps what resumes")
            << "leftovers, fails" << RunResult::failed << QStringList { "b.txt" };
        QTest::newRow("mirror waiting for confirmation") << "mirror" << RunResult::skipped << QStringList();
    }
    void partialFolderIsTidied()
    {
        QFETCH(QString, setup);
        QFETCH(RunResult, result);
        QFETCH(QStringList, left);
        Harness h;
        const BackupMode mode = setup == "mirror" ? BackupMode::mirror : BackupMode::incremental;
        const BackupJob job = h.addJob("Docs", local("ssd"), mode);
        const QDateTime sourceTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        const timespec times[2] { { sourceTime.toSecsSinceEpoch(), 0 },
            { sourceTime.toSecsSinceEpoch(), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(job.source.path).constData(), times, 0), 0);
        if (setup.startsWith("leftovers")) {
            // A killed run's temporary, in the folder of its own writer, and the partial file a cancelled one
            // kept to resume from.
            WriterIdentity killed = WriterIdentity::thisProcess();
            killed.processID = mv::test::endedProcess();
            h.files.write(
                "ssd/.rsync-partial/" + mv::PartialFolder::writerFolderName(killed) + "/a.txt.Xk3f9a",
                "half of alpha");
            h.files.write("ssd/.rsync-partial/b.txt", "be");
        }
        if (setup == "mirror")
            h.files.write("ssd/extra.txt", "only at the destination");
        if (setup.endsWith("fails"))
            h.rsync.setBehaviour("ssd", "exit 23");
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rows().front().result, result);
        const QString partial = h.files.filePath("ssd/.rsync-partial");
        if (left.isEmpty())
            QVERIFY(!QFileInfo::exists(partial));
        else
            QCOMPARE(QDir(partial).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
        if (result == RunResult::success)
            QCOMPARE(QFileInfo(h.files.filePath("ssd")).lastModified(), sourceTime);
    }

    // A Logs folder of another user inside the support folder is never written into: the run still copies,
    // tells that its log could not be written, and its row leads to no log.
    void logFolderOfAnotherUserIsTold()
    {
        Harness h;
        const QString logs = AppPaths::logsDirectory();
        QVERIFY(QDir().mkpath(logs));
        MV_GIVE_TO_OTHER_USER(logs);
        const RunKey key = h.enqueue(h.addJob("Docs", local("ssd")));
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(row.errorSummary.value_or(QString()),
            "The run's log could not be written: \u201c" + logs + "\u201d belongs to another user.");
        QCOMPARE(row.logPath, std::nullopt);
        QCOMPARE(h.message(key), row.errorSummary.value_or(QString()));
        QVERIFY(QDir(logs).isEmpty());
        QCOMPARE(mv::test::TempDir::read(h.files.filePath("ssd/a.txt")), QByteArray("alpha"));
    }

    // A success whose partial folder cannot be removed (a volume is mounted inside it) is still a success,
    // and says that the folder stayed, in its summary and in its log.
    void partialFolderThatStaysIsTold()
    {
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own (root)");
        Harness h;
        const BackupJob job = h.addJob("Docs", local("ssd"));
        h.files.write("ssd/.rsync-partial/held/.keep", "");
        const mv::test::Mount held = mv::test::Mount::tmpfs(h.files.filePath("ssd/.rsync-partial/held"));
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        const QString partial = h.files.filePath("ssd/.rsync-partial");
        QVERIFY(QFileInfo::exists(partial));
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.startsWith("The folder " + partial
                     + ", which held unfinished copies, could not be "
                       "removed: "),
            qPrintable(summary));
        QVERIFY(row.logPath);
        QVERIFY(logLines(*row.logPath).contains(summary));
        QCOMPARE(mv::test::TempDir::read(h.files.filePath("ssd/a.txt")), QByteArray("alpha"));
    }

    // What rsync leaves out on its own is named in the run's summary, with what to do about it, and in the
    // log, which keeps those lines and the closing figures past its cap, and never rsync's progress lines.
    void itemsNotCopiedAreNamed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("named"); // each in a line of the log
        QTest::newRow("a pipe and a socket")
            << "specials" << RunResult::success
            << "2 items were not copied: sockets, pipes and devices cannot be "
               "backed up. The log names them."
            << QStringList { "pipe", "socket" };
        // rsync names a file in a line of about 250 bytes: the pipe comes after 2 MB of them.
        QTest::newRow("a pipe after the log's cap")
            << "pipe past the cap" << RunResult::success
            << "1 item was not copied: sockets, pipes and devices cannot be backed up. The log names them."
            << QStringList { "pipe" };
        const QString incremental = "Incremental backups never delete, so it is copied once that folder is "
                                    "removed from the backup, or by a mirror run.";
        QTest::newRow("a folder became a file")
            << "file" << RunResult::failed
            << "The backup holds a folder at a.txt where the source now has "
               "a file. "
                + incremental
            << QStringList { "a.txt" };
        QTest::newRow("two folders became a link and a file")
            << "link" << RunResult::failed
            << "The backup holds a folder at a.txt where the source now has a file. " + incremental
                + " The log names 1 more."
            << QStringList { "a.txt", "z-link" };
    }
    void itemsNotCopiedAreNamed()
    {
        QFETCH(QString, setup);
        QFETCH(RunResult, result);
        QFETCH(QString, summary);
        QFETCH(QStringList, named);
        Harness h;
        const BackupJob job = h.addJob("Docs", local("ssd"));
        if (setup == "pipe past the cap") {
            for (int i = 0; i < 8'200; ++i)
                h.files.write(
                    QStringLiteral("sources/Docs/%1-").arg(i, 4, 10, QLatin1Char('0')) + QString(240, u'n'),
                    {});
            QCOMPARE(::mkfifo(QFile::encodeName(job.source.path + "/pipe").constData(), 0600), 0);
        } else if (setup == "specials") {
            QCOMPARE(::mkfifo(QFile::encodeName(job.source.path + "/pipe").constData(), 0600), 0);
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address { AF_UNIX, {} };
            const QByteArray socketPath = QFile::encodeName(job.source.path + "/socket");
            std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(socket);
        } else {
            h.files.write("ssd/a.txt/kept.txt", "an older version held a folder here");
        }
        if (setup == "link") {
            QVERIFY(QFile::link("a.txt", job.source.path + "/z-link"));
            h.files.write("ssd/z-link/kept.txt", "and here");
        }
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, result);
        QCOMPARE(row.errorSummary, std::optional(summary));
        QCOMPARE(row.logTruncated, setup == "pipe past the cap");
        QVERIFY(row.logPath);
        const QStringList lines = logLines(*row.logPath);
        for (const QString& name : named) {
            QVERIFY2(
                std::any_of(lines.cbegin(), lines.cend(),
                    [&](const QString& line) { return !line.startsWith("XFER ") && line.contains(name); }),
                qPrintable(name));
        }
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
            [](const QString& line) { return line.startsWith("Number of regular files transferred: "); }));
        QVERIFY(std::none_of(lines.cbegin(), lines.cend(), isProgressLine));
    }

    // rsync keeps its unfinished copies in folders named .rsync-partial and so leaves out every folder of
    // that name, the source's own too: the run says so in its summary and its log names each one, over SSH
    // as to a local disk.
    void foldersNamedLikeThePartialFolderAreSaid_data()
    {
        QTest::addColumn<bool>("overSsh");
        QTest::newRow("local disk") << false;
        QTest::newRow("ssh") << true;
    }
    void foldersNamedLikeThePartialFolderAreSaid()
    {
        QFETCH(bool, overSsh);
        Harness h;
        std::unique_ptr<test::SshServer> server;
        BackupJob job;
        if (overSsh) {
            server = std::make_unique<test::SshServer>();
            job = h.addJob("Docs",
                ssh(test::SshServer::user(), server->host(), server->port(), h.files.filePath("ssd")));
            job.destinations[0].identityFile = server->identityFile();
            h.store.replaceJob(job);
        } else {
            job = h.addJob("Docs", local("ssd"));
        }
        h.files.write("sources/Docs/photos/.rsync-partial/raw.txt", "kept by the user");
        h.files.write("sources/Docs/photos/2024/.rsync-partial/raw.txt", "and here");
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(row.errorSummary.value_or(QString())));
        QCOMPARE(row.errorSummary,
            std::optional<QString>("The folder photos/.rsync-partial was not copied: folders named "
                                   ".rsync-partial hold unfinished copies and are left out of every backup. "
                                   "Rename it to back it up. The log names 1 more."));
        const QStringList lines = logLines(*row.logPath);
        for (const QString folder : { "photos/.rsync-partial", "photos/2024/.rsync-partial" }) {
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                         [&](const QString& line) { return line.contains(" " + folder + " "); }),
                qPrintable(folder));
        }
        QCOMPARE(mv::test::TempDir::read(h.files.filePath("ssd/a.txt")), QByteArray("alpha"));
        QVERIFY(QFileInfo(h.files.filePath("ssd/photos/2024")).isDir());
        QVERIFY(!QFileInfo::exists(h.files.filePath("ssd/photos/.rsync-partial")));
        QVERIFY(!QFileInfo::exists(h.files.filePath("ssd/photos/2024/.rsync-partial")));
    }

    // Old snapshots that cannot be pruned are kept and reported; the run itself stays a success.
    void refusedPruneKeepsOldSnapshots()
    {
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::versioned);
        job.destinations[0].retention = 1;
        h.files.mkdir("ssd/2026-01-01_000000");
        h.files.write("ssd/.marrowVale-versions", "Marrowvale versioned snapshots\n");
        // Without its marker the folder no longer counts as one whose snapshots may be removed.
        h.rsync.setBehaviour("ssd",
            "/usr/bin/rsync \"$@\" || exit; rm \"$(dirname \"$target\")/.marrowVale-versions\"; exit 0");
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rows().front().result, RunResult::success);
        QCOMPARE(h.lastResult(key), "success");
        QCOMPARE(h.phase(key), "completed");
        QCOMPARE(h.message(key), "Backup complete");
        QCOMPARE(QDir(h.files.filePath("ssd")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
        QVERIFY(h.coordinator.issue());
        const CoordinatorIssue issue = *h.coordinator.issue();
        QCOMPARE(issue.title, "Old snapshots were kept");
        QCOMPARE(issue.message,
            "Refusing to prune " + h.files.filePath("ssd")
                + " because Marrowvale does not manage snapshots there.");
        QCOMPARE(issue.recovery, "Nothing from the current backup was touched.");
        QCOMPARE(issue.symbol, "clock.badge.exclamationmark");
        QVERIFY(!issue.isTemporary);
    }

    // Quitting awaits the end of every transfer: a real rsync is stopped and its run recorded cancelled;
    // a child that ignores SIGTERM is killed with its process group once the kill delay has passed on
    // the clock. Nothing is queued afterwards.
    void shutdownLeavesNoChild_data()
    {
        QTest::addColumn<bool>("stubborn");
        QTest::newRow("rsync copying") << false;
        QTest::newRow("child ignoring SIGTERM") << true;
    }
    void shutdownLeavesNoChild()
    {
        QFETCH(bool, stubborn);
        Harness h;
        h.rsync.setBehaviour("ssd",
            stubborn ? "trap '' TERM\nsleep 60 &\necho $! > \"$control/grandchild.pid\"\nwait"
                     : "exec /usr/bin/rsync --bwlimit=1 \"$@\"");
        const BackupJob job = h.addJob("Docs", local("ssd"));
        h.files.write("sources/Docs/big.bin", QByteArray(1'000'000, 'x'));
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "running");
        MV_TRY_VERIFY(h.rsync.pid("ssd") > 0);
        if (stubborn)
            MV_TRY_VERIFY(h.rsync.pid("grandchild") > 0);
        const qint64 child = h.rsync.pid("ssd");
        const qint64 grandchild = h.rsync.pid("grandchild");
        if (stubborn) // the kill falls due while shutdown waits
            QTimer::singleShot(0, [&h] { h.clock.advance(RsyncProcessController::killDelay); });
        QVERIFY(h.shutDown());
        QVERIFY(!isAlive(child));
        QVERIFY(!grandchild || !isAlive(grandchild));
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QCOMPARE(h.phase(key), "cancelled");
        QVERIFY(h.shutDown());
        h.enqueue(job);
        QCOMPARE(h.phase(key), "cancelled");
    }

private:
    static bool isAlive(qint64 pid)
    {
        const QByteArray state = stateOf(pid);
        return !state.isEmpty() && state != "Z";
    }
    // Whether rsync's temporary for `name` is being written somewhere under `root` (in the writer's own
    // folder inside the partial folder).
    static bool isWriting(const QString& root, const QString& name)
    {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (it.next().contains(QStringLiteral("/.rsync-partial/"))
                && it.fileName().startsWith(name + u'.'))
                return true;
        }
        return false;
    }
    static QByteArray statOf(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    }
    static QByteArray stateOf(qint64 pid)
    {
        const QByteArray text = statOf(pid);
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 ? text.mid(close + 2, 1) : QByteArray();
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads and children see the test's mounts.
    mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_BackupCoordinator test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_BackupCoordinator.moc"

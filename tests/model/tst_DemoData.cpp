/*
 * Checks the demo seeder, which only acts when MARROWVALE_DEMO is exactly "1" and no job exists.
 * In that case it writes a tree of sample source files under the support directory, three jobs
 * with backdated destination states, and three history rows. DemoEnvironment sets or clears the
 * variable for one test's scope. ManualClock fixes "now" and is shared by ConfigurationStore,
 * DemoSeeder and HistoryRepository, so expected timestamps are offsets from clock.now().
 * Configuration is seeded before history, and history seeding adds nothing for a seeder that did
 * not seed the configuration itself.
 */
#include "model/ConfigurationCoding.h"
#include "model/ConfigurationStore.h"
#include "model/DemoSeeder.h"
#include "model/HistoryRepository.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <QtTest>

#include <sys/stat.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// MARROWVALE_DEMO set (or unset, for a null value) for one test.
class DemoEnvironment {
public:
    // A null QByteArray unsets the variable, while an empty non-null one sets it to the empty
    // string; the "empty" and "unset" data rows depend on this difference.
    explicit DemoEnvironment(const QByteArray& value)
    {
        value.isNull() ? qunsetenv("MARROWVALE_DEMO") : qputenv("MARROWVALE_DEMO", value);
    }
    // Always unsets, whatever the value was before, so the variable does not carry over into later
    // tests in the same process.
    ~DemoEnvironment() { qunsetenv("MARROWVALE_DEMO"); }
};

// Every seeded file and folder is expected under "Demo/" inside the temporary support directory.
QString demo(const test::TempDir& support, const QString& relative)
{
    return support.filePath("Demo/" + relative);
}

} // namespace

class tst_DemoData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seedsFoldersFilesJobsAndTheirHistory()
    {
        test::TempDir support;
        DemoEnvironment environment("1");
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        DemoSeeder seeder(store, clock);
        // Turning success notifications off and then advancing an hour gives the configuration a
        // known updatedAt, so the checks below can show that seeding turns the setting back on
        // without touching updatedAt.
        AppConfiguration quiet = store.config();
        quiet.settings.notifySuccess = false;
        store.setConfig(quiet);
        clock.advance(1h);

        seeder.seedConfigurationIfNeeded();

        const QList<std::pair<QString, QByteArray>> files {
            { "Documents/Notes.md", "# Notes\nA small demo folder for Marrowvale." },
            { "Documents/Letters/Offer letter.txt", "Welcome aboard." },
            { "Documents/Letters/Reference — Zoë.txt", "Unicode names survive rsync." },
            { "Documents/Receipts/2026/receipt 01.txt", "Coffee, 4.50" },
            { "Documents/Receipts/2026/receipt 02.txt", "Lunch, 12.00" },
            { "Documents/Holiday plan.txt", "Book the ferry." },
            { "Projects/Marrowvale/README.md", "A native tray backup utility." },
            { "Projects/Marrowvale/Sources/main.cpp", "// demo" },
            { "Projects/Marrowvale/.build/cache.bin", QByteArray(4096, 'x') },
            { "Projects/Website/index.html", "<!doctype html><title>Demo</title>" },
            { "Pictures/Camera/IMG_0001.txt", "placeholder" },
            { "Pictures/Screenshots/Shot 1.txt", "placeholder" },
        };
        // Each sample file must hold exactly these bytes, including the non-ASCII file name and
        // the 4096-byte binary file.
        for (const auto& [relative, text] : files)
            QCOMPARE(test::TempDir::read(demo(support, "Sources/" + relative)), text);
        // stat rather than QFileInfo, because the test needs the allocated block count as well as
        // the size.
        struct stat video { };
        QCOMPARE(
            ::stat(QFile::encodeName(demo(support, "Sources/Documents/Archive/demo-video.bin")).constData(),
                &video),
            0);
        QCOMPARE(qint64(video.st_size), 31'457'280);
        // st_blocks counts 512-byte units, so for example 200 blocks is 102,400 bytes on disk, far
        // below the 31,457,280-byte logical size.
        QVERIFY(qint64(video.st_blocks) * 512 < 1'000'000); // sparse: it takes no space for its zeros

        const QDateTime now = clock.now();
        const AppConfiguration& config = store.config();
        QVERIFY(config.settings.notifySuccess);
        QCOMPARE(config.updatedAt, quiet.updatedAt); // seeding is not an edit
        // The file on disk must equal the encoding of the in-memory configuration byte for byte,
        // so seeding has been saved.
        QCOMPARE(test::TempDir::read(support.filePath("config.json")), ConfigurationCoding::encode(config));
        QCOMPARE(config.jobs.size(), 3);

        const BackupJob& documents = config.jobs[0];
        QCOMPARE(documents.name, "Documents");
        QVERIFY(documents.mode == BackupMode::incremental);
        QCOMPARE(documents.source.path, demo(support, "Sources/Documents"));
        QCOMPARE(documents.source.displayName, "Documents");
        QCOMPARE(documents.options.bandwidthLimitKBps, 4096);
        QCOMPARE(documents.createdAt, now);
        QCOMPARE(documents.destinations.size(), 2);
        const BackupDestination& ssd = documents.destinations[0];
        QCOMPARE(ssd.name, "Backup SSD");
        QVERIFY(ssd.kind == DestinationKind::local);
        QCOMPARE(ssd.path, demo(support, "Backups/Backup SSD/Documents"));
        QVERIFY(QFileInfo(ssd.path).isDir());
        QVERIFY(ssd.volumeIdentity && ssd.volumeName);
        // 720 seconds before now is twelve minutes ago, and the success time equals the attempt
        // time.
        QVERIFY(ssd.lastAttempt == now.addSecs(-720) && ssd.lastSuccess == ssd.lastAttempt);
        QVERIFY(ssd.lastResult == RunResult::success);
        const BackupDestination& homeNas = documents.destinations[1];
        QVERIFY(homeNas.kind == DestinationKind::network && homeNas.schedule.kind == ScheduleKind::daily);
        QCOMPARE(homeNas.path, demo(support, "Backups/Home NAS/Documents"));
        // The daily network destination has no nextRun, while the SSD destination of Projects
        // does.
        QVERIFY(!homeNas.nextRun);

        const BackupJob& projects = config.jobs[1];
        QCOMPARE(projects.name, "Projects");
        QVERIFY(projects.mode == BackupMode::versioned && !projects.options.bandwidthLimitKBps);
        // QList::value(0) returns a default-constructed destination if the list is empty, so the
        // path check fails instead of reading out of bounds.
        const BackupDestination& projectsSsd = projects.destinations.value(0);
        QCOMPARE(projectsSsd.path, demo(support, "Backups/Backup SSD/Projects"));
        // 93,600 seconds is 26 hours before now.
        QVERIFY(projectsSsd.lastSuccess == now.addSecs(-93'600));
        QVERIFY(projectsSsd.nextRun);
        // The stored nextRun must match what the schedule computes for now in the system time
        // zone.
        QVERIFY(projectsSsd.nextRun == projectsSsd.schedule.nextRun(now, QTimeZone::systemTimeZone()));

        const BackupJob& photos = config.jobs[2];
        QCOMPARE(photos.name, "Photo Library");
        const BackupDestination& share = photos.destinations.value(0);
        // An absolute path outside the temporary directory that must not exist, so this
        // destination stands for an unmounted volume with no identity and no success.
        QCOMPARE(share.path, "/mnt/MarrowvaleDemoNAS/Photos");
        QVERIFY(!QFileInfo::exists(share.path));
        QVERIFY(!share.volumeIdentity && !share.volumeName && !share.lastSuccess);
        // 259,200 seconds is three days before now.
        QVERIFY(share.lastAttempt == now.addSecs(-259'200) && share.lastResult == RunResult::failed);
        QCOMPARE(share.lastError, "The destination volume is not mounted.");

        HistoryRepository history(support.filePath("history.sqlite"), clock);
        // Called twice, yet only three rows follow, so history is seeded once.
        seeder.seedHistoryIfNeeded(history);
        seeder.seedHistoryIfNeeded(history);
        // Rows come back newest first: the Documents run precedes Projects, then Photo Library.
        const auto rows = history.fetch(10, 0);
        QCOMPARE(rows.size(), size_t(3));
        const BackupRunRecord& newest = rows[0];
        QCOMPARE(newest.jobID, documents.id);
        QCOMPARE(newest.jobName, "Documents");
        QCOMPARE(newest.sourcePath, documents.source.path);
        QCOMPARE(newest.destinationID, ssd.id);
        QCOMPARE(newest.destinationPath, ssd.path);
        // Started 782 and ended 720 seconds before now, so the run lasted 62 seconds.
        QVERIFY(newest.endedAt == now.addSecs(-720) && newest.startedAt == now.addSecs(-782));
        QVERIFY(newest.result == RunResult::success && newest.trigger == RunTrigger::manual);
        QCOMPARE(newest.bytesTransferred, 4'800'000);
        QCOMPARE(newest.filesCopied, 24);
        QCOMPARE(rows[1].jobName, "Projects");
        QCOMPARE(rows[1].bytesTransferred, 12'400'000);
        QCOMPARE(rows[1].filesCopied, 118);
        QVERIFY(rows[1].mode == BackupMode::versioned);
        QCOMPARE(rows[2].jobName, "Photo Library");
        QVERIFY(rows[2].result == RunResult::failed);
        QCOMPARE(rows[2].errorSummary, "The destination volume is not mounted.");

        // The next launch finds an ordinary configuration: no seeding, and no made-up rows in a new history.
        ConfigurationStore nextLaunch(support.path(), clock);
        // A fresh store on the same directory reads config.json back, and the new seeder must
        // leave it unchanged.
        DemoSeeder nextSeeder(nextLaunch, clock);
        nextSeeder.seedConfigurationIfNeeded();
        QVERIFY(nextLaunch.config() == config);
        // A separate database file, so the empty result cannot be hidden by the rows already
        // written above.
        HistoryRepository emptyHistory(support.filePath("other.sqlite"), clock);
        nextSeeder.seedHistoryIfNeeded(emptyHistory);
        QCOMPARE(emptyHistory.stats().totalRuns, 0);
    }

    // Deleting every job and seeding again gives new jobs, restores the small sample files, and
    // leaves the large file as the user wrote it.
    void seedingAgainRebuildsAndKeepsTheLargeFile()
    {
        test::TempDir support;
        DemoEnvironment environment("1");
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        DemoSeeder seeder(store, clock);
        seeder.seedConfigurationIfNeeded();
        const QUuid firstID = store.config().jobs[0].id;
        const QString video = demo(support, "Sources/Documents/Archive/demo-video.bin");
        // Both files are overwritten before reseeding, and the checks below expect opposite
        // outcomes for them.
        support.write("Demo/Sources/Documents/Archive/demo-video.bin", "the user's own bytes");
        support.write("Demo/Sources/Documents/Notes.md", "edited");

        const QList<BackupJob> seeded = store.config().jobs;
        for (const BackupJob& job : seeded)
            store.deleteJob(job.id);
        seeder.seedConfigurationIfNeeded();

        QCOMPARE(store.config().jobs.size(), 3);
        // The rebuilt jobs get new IDs instead of reusing the deleted ones.
        QVERIFY(store.config().jobs[0].id != firstID);
        QCOMPARE(test::TempDir::read(video), QByteArray("the user's own bytes"));
        QCOMPARE(test::TempDir::read(demo(support, "Sources/Documents/Notes.md")),
            QByteArray("# Notes\nA small demo folder for Marrowvale."));
    }

    // "true", "01", the empty string and an unset variable must all count as off.
    void seedsNothingUnlessDemoIsExactlyOne_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("true") << QByteArray("true");
        QTest::newRow("01") << QByteArray("01");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("unset") << QByteArray();
    }

    void seedsNothingUnlessDemoIsExactlyOne()
    {
        QFETCH(QByteArray, value);
        test::TempDir support;
        DemoEnvironment environment(value);
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        DemoSeeder seeder(store, clock);

        seeder.seedConfigurationIfNeeded();

        QVERIFY(store.config().jobs.isEmpty());
        // Not seeding means no Demo folder and no config.json written at all.
        QVERIFY(!QFileInfo::exists(support.filePath("Demo")));
        QVERIFY(!QFileInfo::exists(support.filePath("config.json")));
    }

    void existingJobGetsNeitherDemoJobsNorDemoHistory()
    {
        test::TempDir support;
        DemoEnvironment environment("1");
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        DemoSeeder seeder(store, clock);
        // A job the user added before seeding blocks both the demo jobs and the demo history.
        BackupJob mine = BackupJob::create(clock.now());
        mine.name = "Mine";
        mine.source = { "/home/ada", "ada", std::nullopt, std::nullopt };
        mine.destinations = { BackupDestination::create(clock.now()) };
        store.addJob(mine);

        seeder.seedConfigurationIfNeeded();
        HistoryRepository history(support.filePath("history.sqlite"), clock);
        seeder.seedHistoryIfNeeded(history);

        QCOMPARE(store.config().jobs.size(), 1);
        QVERIFY(!QFileInfo::exists(support.filePath("Demo")));
        // The history database stays empty even though the variable is "1".
        QCOMPARE(history.stats().totalRuns, 0);
    }
};

QTEST_GUILESS_MAIN(tst_DemoData)
#include "tst_DemoData.moc"

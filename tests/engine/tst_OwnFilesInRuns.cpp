#include "engine/plan/PlanBuilder.h"
#include "engine/restore/RestoreService.h"
#include "engine/restore/RestoreTransfer.h"
#include "engine/transfer/MirrorPreviewService.h"
#include "engine/transfer/RsyncTransfer.h"
#include "model/AppPaths.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/HistoryRepository.h"
#include "support/IgnoringListener.h"
#include "support/ListeningSocket.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/SupportFolderAt.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <optional>

using namespace mv;

namespace {

const QDateTime now(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

// A home folder holding the program's support folder, which the program uses: a history of three runs, its
// configuration, a log, the one-instance lock and its listening socket. MARROWVALE_SUPPORT_DIR names it
// while the fixture lives.
struct Home {
    test::TempDir dir;
    QString home = dir.mkdir(QStringLiteral("home"));
    test::SupportFolderAt placed { home + QStringLiteral("/.local/share/Marrowvale") };
    QString support = placed.path();
    std::optional<test::ListeningSocket> socket;
    test::ManualClock clock;

    Home()
    {
        AppPaths::ensureDirectories();
        {
            HistoryRepository history(support + QStringLiteral("/history.sqlite"), clock);
            for (int run = 0; run < 3; ++run) {
                BackupRunRecord record;
                record.id = QUuid::createUuid();
                record.jobID = QUuid::createUuid();
                record.destinationID = QUuid::createUuid();
                record.jobName = QStringLiteral("Run %1").arg(run);
                record.start(clock);
                record.result = RunResult::success;
                record.endedAt = record.startedAt;
                history.begin(record);
            }
            history.drain().waitForFinished();
        }
        dir.write(QStringLiteral("home/.local/share/Marrowvale/config.json"), "{}");
        dir.write(QStringLiteral("home/.local/share/Marrowvale/Logs/earlier.log"), "a run's log");
        dir.write(QStringLiteral("home/.local/share/Marrowvale/instance.lock"), "4242\nmarrowvale\n");
        socket.emplace(AppPaths::instanceSocketPath(support));
    }

    RunPlan plan(const QString& source, const QString& target, BackupMode mode) const
    {
        BackupJob job = BackupJob::create(now);
        job.mode = mode;
        job.source.path = source;
        BackupDestination destination = BackupDestination::create(now);
        destination.path = target;
        AppSettings settings;
        settings.rsyncPath = QStringLiteral("/usr/bin/rsync");
        return PlanBuilder::build(job, destination, settings, now);
    }

    TransferOutcome run(const RunPlan& plan)
    {
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));
        return *outcome.value;
    }

    qsizetype historyRows()
    {
        HistoryRepository reopened(support + QStringLiteral("/history.sqlite"), clock);
        return qsizetype(reopened.fetch(100, 0).size());
    }
};

// The paths of every file and folder below `folder`, hidden ones included.
QStringList tree(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

// Whether `paths` holds each of `expected`: the run itself may add to the support folder (its record in
// Transfers while its rsync runs).
bool containsAll(const QStringList& paths, const QStringList& expected)
{
    for (const QString& path : expected) {
        if (!paths.contains(path)) {
            qWarning("%s is gone", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

class tst_OwnFilesInRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // A mirror into a folder that holds the support folder (the home folder, or that folder reached through
    // a bind mount) previews and deletes what the source lacks, and never the program's own folder: not its
    // history and rows, its configuration, its logs, its lock or socket, nor the folders above it, which
    // rsync keeps as they are not empty.
    void mirrorLeavesTheSupportFolder_data()
    {
        QTest::addColumn<bool>("throughBindMount");
        QTest::newRow("the home folder") << false;
        QTest::newRow("the home folder by another path") << true;
    }
    void mirrorLeavesTheSupportFolder()
    {
        QFETCH(bool, throughBindMount);
        if (throughBindMount && !m_canMount)
            QSKIP("needs a mount namespace of its own");
        Home h;
        h.dir.write(QStringLiteral("home/junk.txt"), "j");
        h.dir.write(QStringLiteral("home/Documents/old.txt"), "o");
        h.dir.write(QStringLiteral("home/.local/share/other-app/state"), "s");
        const QString source = h.dir.mkdir(QStringLiteral("source"));
        h.dir.write(QStringLiteral("source/Documents/new.txt"), "n");
        std::optional<test::Mount> alias;
        QString target = h.home;
        if (throughBindMount) {
            alias.emplace(test::Mount::bind(h.home, h.dir.mkdir(QStringLiteral("alias"))));
            target = alias->target();
        }
        const QStringList before = tree(h.support);
        const RunPlan plan = h.plan(source, target, BackupMode::mirror);

        const auto previewed = test::waitForOutcome(MirrorPreviewService::preview(plan));
        QVERIFY(previewed.value && *previewed.value);
        QStringList deletions = (*previewed.value)->deletions;
        deletions.sort();
        QCOMPARE(deletions,
            (QStringList { ".local/share/other-app/", ".local/share/other-app/state", "Documents/old.txt",
                "junk.txt" }));
        QCOMPARE((*previewed.value)->totalDeletions, 4);

        const TransferOutcome outcome = h.run(plan);
        QCOMPARE(outcome.failure, std::nullopt);
        QCOMPARE(outcome.warnings, QStringList());
        QCOMPARE(outcome.filesDeleted, 4);
        QVERIFY(!QFile::exists(h.home + "/junk.txt"));
        QCOMPARE(test::TempDir::read(h.home + "/Documents/new.txt"), "n");
        QVERIFY(containsAll(tree(h.support), before));
        QCOMPARE(h.historyRows(), 3);
        QCOMPARE(test::TempDir::read(h.support + "/config.json"), "{}");
        QVERIFY(test::ListeningSocket::isSocket(AppPaths::instanceSocketPath(h.support)));
    }

    // A backup of the home folder copies the support folder as any folder, but for the files that stand
    // for the running program alone: its lock, its socket (which rsync would report as not copied) and the
    // record of the backup's own rsync, written while it runs. Nothing is said about them.
    void homeBackupLeavesOutRuntimeFiles_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental") << BackupMode::incremental;
        QTest::newRow("versioned") << BackupMode::versioned;
    }
    void homeBackupLeavesOutRuntimeFiles()
    {
        QFETCH(BackupMode, mode);
        Home h;
        h.dir.write(QStringLiteral("home/notes.txt"), "n");
        const QString backup = h.dir.mkdir(QStringLiteral("backup"));
        const RunPlan plan = h.plan(h.home, backup, mode);

        const TransferOutcome outcome = h.run(plan);
        QCOMPARE(outcome.failure, std::nullopt);
        QCOMPARE(outcome.warnings, QStringList());
        const QString copy = plan.targetPath + "/.local/share/Marrowvale";
        QCOMPARE(test::TempDir::read(plan.targetPath + "/notes.txt"), "n");
        QCOMPARE(test::TempDir::read(copy + "/config.json"), "{}");
        QCOMPARE(test::TempDir::read(copy + "/Logs/earlier.log"), "a run's log");
        QVERIFY(QFile::exists(copy + "/history.sqlite"));
        for (const QString& runtime : AppPaths::runtimeEntries(copy))
            QVERIFY2(!QFile::exists(runtime), qPrintable(runtime));
    }

    // Restoring a home backup over the home folder, replacing what is there, asks about and writes back
    // everything but the program's own folder in use: not its configuration, its history, its lock.
    void restoreIntoHomeLeavesTheSupportFolder()
    {
        Home h;
        h.dir.write(QStringLiteral("home/notes.txt"), "mine");
        h.dir.write(QStringLiteral("backup/notes.txt"), "from the backup");
        h.dir.write(QStringLiteral("backup/.local/share/Marrowvale/config.json"), "an old configuration");
        h.dir.write(QStringLiteral("backup/.local/share/Marrowvale/instance.lock"), "1\n");
        h.dir.write(QStringLiteral("backup/.local/share/Marrowvale/history.sqlite"), "an old history");
        const QStringList before = tree(h.support);
        RestoreRequest request;
        request.rootPath = h.dir.filePath(QStringLiteral("backup"));
        request.items = { request.rootPath };
        request.useOriginalLocations = true;
        request.overwriteExisting = true;
        request.sourcePath = h.home;
        AppSettings settings;
        settings.rsyncPath = QStringLiteral("/usr/bin/rsync");
        const auto plan = RestoreService::makePlan(request, settings);
        QVERIFY(plan);

        const std::optional<RestoreCheck> check
            = test::waitForOutcome(RestoreService::scanConflicts(*plan, VolumeLane::shared())).value;
        QVERIFY(check && !check->note);
        QCOMPARE(check->replaced, QList<ReplacedItem> { ReplacedItem::file(QStringLiteral("notes.txt")) });
        RestoreTransfer transfer(*plan, plan->items.first(),
            RestoreService::filesToWrite(plan->items.first(), request.overwriteExisting),
            h.dir.filePath(QStringLiteral("restore.log")), h.clock);
        test::IgnoringListener listener;
        const TransferOutcome outcome = *test::waitForOutcome(transfer.run(listener)).value;
        QCOMPARE(outcome.failure, std::nullopt);
        QCOMPARE(test::TempDir::read(h.home + "/notes.txt"), "from the backup");
        QVERIFY(containsAll(tree(h.support), before));
        QCOMPARE(test::TempDir::read(h.support + "/config.json"), "{}");
        QCOMPARE(h.historyRows(), 3);
    }

private:
    bool m_canMount = false;
};

QTEST_GUILESS_MAIN(tst_OwnFilesInRuns)
#include "tst_OwnFilesInRuns.moc"

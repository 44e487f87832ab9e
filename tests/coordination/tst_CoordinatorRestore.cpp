#include "engine/restore/RestoreRequest.h"
#include "engine/rsync/RsyncProcessController.h"
#include "engine/versions/VersionedStore.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/Mount.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace mv;
using Harness = mv::test::CoordinatorHarness;
using mv::test::local;
using mv::test::ScriptedRsync;
using mv::test::TempDir;

namespace {

// A progress line of half the transfer: 1,000 bytes, the first of two files done. Then the stand-in waits.
const QString halfwayThenHold = "printf '      1,000  50%%  1.00MB/s    0:00:01 (xfr#1, to-chk=1/2)\\r'\n"
    + ScriptedRsync::holdUntilReleased();

// The job's source folder and a backup of it: one/1.txt "alpha", two/2.txt "beta", three/3.txt "gamma" and
// deep/er/4.txt "delta". The stand-in rsync knows each item by the folder it writes into: "one", "two", ...
struct Backup {
    Harness& h;
    QString root = h.files.mkdir("backup");
    QString source = h.files.mkdir("sources/Docs");

    explicit Backup(Harness& harness)
        : h(harness)
    {
        h.files.write("backup/one/1.txt", "alpha");
        h.files.write("backup/two/2.txt", "beta");
        h.files.write("backup/three/3.txt", "gamma");
        h.files.write("backup/deep/er/4.txt", "delta");
    }

    // Restores `items` (relative to the backup; "" is the whole backup) to their original places, or into
    // the folder `chosen` (relative to the test's folder).
    RestoreRequest request(const QStringList& items, const QString& chosen = {}) const
    {
        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = root;
        for (const QString& item : items)
            request.items.append(item.isEmpty() ? root : root + '/' + item);
        request.useOriginalLocations = chosen.isEmpty();
        request.targetBase = chosen.isEmpty() ? QString() : h.files.filePath(chosen);
        request.jobName = "Docs";
        request.sourcePath = source;
        request.destinationName = "Docs SSD";
        return request;
    }

    static QStringList threeItems() { return { "one/1.txt", "two/2.txt", "three/3.txt" }; }
    bool restored(const QString& relative, const QByteArray& content) const
    {
        return TempDir::read(h.files.filePath(relative)) == content;
    }
};

QString phaseOf(const Harness& h)
{
    return h.restores.restore() ? toString(h.restores.restore()->progress.phase) : QStringLiteral("none");
}

// A backup's folder "set" of six files f0.bin … f5.bin of 1,000,000 bytes each, each of its own byte, and the
// person's folder Docs as the job's source; the restore lands on a 6 MiB tmpfs, "drive", in Docs/set or in
// the chosen folder drive/chosen/set. A filler file of the test's size on the drive takes space that a
// test can free.
struct SixFiles {
    static constexpr int count = 6;
    static constexpr qint64 size = 1'000'000;
    Harness& h;
    mv::test::Mount drive = mv::test::Mount::tmpfs(h.files.mkdir("drive"), "size=6m");
    QString root = h.files.mkdir("six");
    QString source = h.files.mkdir("drive/Docs");

    explicit SixFiles(Harness& harness)
        : h(harness)
    {
        for (int file = 0; file < count; ++file)
            h.files.write(name("six/set", file), backups(file));
    }

    static QString name(const QString& folder, int file)
    {
        return QString("%1/f%2.bin").arg(folder).arg(file);
    }
    static QByteArray backups(int file) { return QByteArray(size, char('a' + file)); }

    RestoreRequest request(bool originalPlaces, bool overwrite) const
    {
        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = root;
        request.items = { root + "/set" };
        request.useOriginalLocations = originalPlaces;
        request.targetBase = originalPlaces ? QString() : h.files.mkdir("drive/chosen");
        request.overwriteExisting = overwrite;
        request.jobName = "Docs";
        request.sourcePath = source;
        request.destinationName = "Docs SSD";
        return request;
    }
};

// Everything in `folder` and below, hidden names too, relative to it.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next().mid(folder.size() + 1));
    entries.sort();
    return entries;
}

// Sets the folder's immutable flag: nothing can be made in it, even by root.
bool makeImmutable(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return set;
}

} // namespace

class tst_CoordinatorRestore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Three items run one after another; what the second item's rsync does decides how the restore ends,
    // judged as a backup's rsync is; a failing item keeps what was restored before it and stops the rest.
    void itemsRunInTurn_data()
    {
        QTest::addColumn<QString>("second"); // the stand-in's behaviour for the second item
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("all copied") << "" << RunResult::success << "Restore complete" << qint64(3)
                                    << qint64(14);
        QTest::newRow("exit 23, no error line")
            << "exit 23" << RunResult::failed << "Some files could not be transferred (rsync code 23)."
            << qint64(1) << qint64(5);
        QTest::newRow("error line") << "echo 'rsync: write failed: No space left on device (28)' >&2; exit 11"
                                    << RunResult::failed
                                    << "rsync: write failed: No space left on device (28)" << qint64(1)
                                    << qint64(5);
    }
    void itemsRunInTurn()
    {
        QFETCH(QString, second);
        QFETCH(RunResult, result);
        QFETCH(QString, message);
        QFETCH(qint64, files);
        QFETCH(qint64, bytes);
        Harness h;
        const Backup backup(h);
        h.rsync.setBehaviour("two", second);
        const RestoreRequest request = backup.request(Backup::threeItems());
        // The row is begun once the restore is planned (on a worker), as its items are counted.
        std::optional<RunResult> rowAsCounted;
        QObject::connect(&h.restores, &RestoreCoordinator::restoreChanged, [&] {
            if (!rowAsCounted && h.restores.restore() && h.restores.restore()->itemCount > 0)
                rowAsCounted = h.rows().front().result;
        });
        h.restores.performRestore(request);
        QCOMPARE(phaseOf(h), "preparing");
        QCOMPARE(h.restores.restore()->progress.message, "Preparing restore");
        QCOMPARE(h.restores.restore()->target, backup.source);
        MV_TRY_COMPARE(h.restores.restore()->itemCount, 3);
        QVERIFY(rowAsCounted);
        QCOMPARE(*rowAsCounted, RunResult::running);
        MV_TRY_COMPARE(h.recorded, 1);

        const bool success = result == RunResult::success;
        const RestoreProgressState& state = *h.restores.restore();
        QCOMPARE(toString(state.progress.phase), toString(success ? RunPhase::completed : RunPhase::failed));
        QCOMPARE(state.progress.message, message);
        QCOMPARE(state.itemIndex, success ? 2 : 1);
        QCOMPARE(state.progress.fraction.value_or(0) == 1.0, success);
        QVERIFY(!h.restores.transfer());
        QVERIFY(h.finished.isEmpty()); // restores are not backup runs
        QVERIFY(h.coordinator.activeRuns().isEmpty());

        QCOMPARE(h.rows().size(), size_t(1));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.jobName, "Docs restore");
        QCOMPARE(row.trigger, RunTrigger::restore);
        QCOMPARE(row.jobID, request.jobID);
        QCOMPARE(row.destinationName, "Docs SSD");
        QCOMPARE(row.sourcePath, backup.root + "/one/1.txt");
        QCOMPARE(row.destinationPath, backup.source);
        QCOMPARE(row.result, result);
        QCOMPARE(row.errorSummary.value_or(QString()), message == "Restore complete" ? QString() : message);
        QCOMPARE(row.filesCopied, files);
        QCOMPARE(row.bytesTransferred, bytes);
        QVERIFY(row.logPath && QFileInfo(*row.logPath).fileName().startsWith("restore-"));
        // The row leads to one log of the whole restore: every item that ran, after a line naming it.
        const QString log = QString::fromUtf8(TempDir::read(*row.logPath));
        const qint64 ran = success ? 3 : 2;
        qsizetype at = 0;
        for (qint64 item = 0; item < ran; ++item) {
            at = log.indexOf(
                QString("Item %1 of 3: %2/%3").arg(item + 1).arg(backup.root, Backup::threeItems()[item]),
                at);
            QVERIFY2(at >= 0, qPrintable(log));
            QVERIFY2(log.indexOf(QFileInfo(Backup::threeItems()[item]).fileName(), at) >= 0, qPrintable(log));
        }
        QCOMPARE(log.contains("Item 3 of 3"), success);
        const QDir logs = QFileInfo(*row.logPath).dir();
        QCOMPARE(logs.entryList({ "restore-*.log" }), QStringList { QFileInfo(*row.logPath).fileName() });

        QVERIFY(backup.restored("sources/Docs/one/1.txt", "alpha"));
        QCOMPARE(backup.restored("sources/Docs/two/2.txt", "beta"), success);
        QCOMPARE(backup.restored("sources/Docs/three/3.txt", "gamma"), success);
        QCOMPARE(h.rsync.attempts("three"), success ? 1 : 0);
    }

    // A restore whose backup loses files under it never ends as a success, whether rsync found files gone
    // (24) or an item was removed before rsync came to it (rsync's own words: "link_stat … failed"). It
    // says so in its own words, stops, and its row counts the files that arrived.
    void aBackupThatVanishesIsNoSuccess_data()
    {
        QTest::addColumn<QString>("second"); // the stand-in's behaviour for the second item
        QTest::addColumn<QString>("message"); // %1: the backup's folder
        QTest::addColumn<qint64>("files");
        QTest::addColumn<bool>("secondRestored");
        QTest::newRow("files vanished")
            << "/usr/bin/rsync \"$@\"; exit 24"
            << "Some files were removed from the backup while it was being restored; they were not restored."
            << qint64(2) << true;
        QTest::newRow("item removed")
            << "rm -r -- \"${@: -2:1}\"; /usr/bin/rsync \"$@\""
            << "The backup was removed while it was being restored: %1/two/2.txt is no longer there. Files "
               "already restored were kept."
            << qint64(1) << false;
    }
    void aBackupThatVanishesIsNoSuccess()
    {
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(qint64, files);
        QFETCH(bool, secondRestored);
        Harness h;
        const Backup backup(h);
        h.rsync.setBehaviour("two", second);
        h.restores.performRestore(backup.request(Backup::threeItems()));
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(phaseOf(h), "failed");
        QCOMPARE(h.restores.restore()->progress.message, message.arg(backup.root));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(row.errorSummary, message.arg(backup.root));
        QCOMPARE(row.filesCopied, files);
        QCOMPARE(backup.restored("sources/Docs/two/2.txt", "beta"), secondRestored);
        QCOMPARE(h.rsync.attempts("three"), 0);
    }

    // A restore holds the snapshot it reads, as a run holds the folder it writes: a run of the same
    // destination started meanwhile leaves that snapshot for a later prune and says so, the restore copies
    // it all, and the next run prunes it.
    void aRunLeavesTheSnapshotARestoreReads()
    {
        Harness h;
        BackupJob job = h.addJob("Docs", local("vault"), BackupMode::versioned);
        job.destinations[0].retention = 2;
        const QString vault = job.destinations[0].path;
        const auto run = [&h, &job](int recorded) {
            h.clock.advance(std::chrono::minutes(1));
            h.enqueue(job);
            return QTest::qWaitFor(
                [&h, recorded] { return h.recorded == recorded; }, int(mv::test::integrationTimeout.count()));
        };
        QVERIFY(run(1));
        QVERIFY(run(2));
        const QString oldest = VersionedStore::snapshots(vault).last();

        RestoreRequest request;
        request.jobID = job.id;
        request.destinationID = job.destinations[0].id;
        request.rootPath = oldest;
        request.items = { oldest };
        request.useOriginalLocations = false;
        request.targetBase = h.files.mkdir("restored");
        request.jobName = "Docs";
        request.sourcePath = job.source.path;
        request.destinationName = "Snapshot";
        // The whole snapshot is copied into the chosen folder as "Docs", which the stand-in knows it by.
        h.rsync.setBehaviour("Docs", ScriptedRsync::holdUntilReleased());
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.rsync.attempts("Docs"), 1);

        QVERIFY(run(3));
        QVERIFY(QFileInfo::exists(oldest + "/a.txt"));
        const QString kept = QString("The old snapshot %1 was kept because a restore is reading it; the next "
                                     "backup removes it.")
                                 .arg(QFileInfo(oldest).fileName());
        const BackupRunRecord third = h.rows().front();
        QCOMPARE(third.result, RunResult::success);
        QCOMPARE(third.errorSummary, kept);
        QCOMPARE(h.message(Harness::key(job)), kept);
        QVERIFY(QString::fromUtf8(mv::test::TempDir::read(*third.logPath)).contains(kept));

        h.rsync.release("Docs");
        MV_TRY_COMPARE(h.recorded, 4);
        QCOMPARE(phaseOf(h), "completed");
        const std::vector<BackupRunRecord> rows = h.rows();
        const auto restoreRow = std::find_if(rows.begin(), rows.end(),
            [](const BackupRunRecord& row) { return row.trigger == RunTrigger::restore; });
        QVERIFY(restoreRow != rows.end());
        QCOMPARE(restoreRow->result, RunResult::success);
        QCOMPARE(restoreRow->filesCopied, 2);
        QCOMPARE(mv::test::TempDir::read(h.files.filePath("restored/Docs/a.txt")), "alpha");

        QVERIFY(run(5));
        QCOMPARE(h.rows().front().errorSummary, std::nullopt);
        QCOMPARE(VersionedStore::snapshots(vault).size(), 2);
        QVERIFY(!QFileInfo::exists(oldest));
    }

    // A restore's row keeps the mode of the backup it restores from: the destination's own mode, else the
    // job's.
    void rowKeepsTheModeOfTheBackup_data()
    {
        QTest::addColumn<BackupMode>("jobMode");
        QTest::addColumn<std::optional<BackupMode>>("destinationMode");
        QTest::addColumn<BackupMode>("recorded");
        QTest::newRow("incremental") << BackupMode::incremental << std::optional<BackupMode>()
                                     << BackupMode::incremental;
        QTest::newRow("mirror") << BackupMode::mirror << std::optional<BackupMode>() << BackupMode::mirror;
        QTest::newRow("versioned") << BackupMode::versioned << std::optional<BackupMode>()
                                   << BackupMode::versioned;
        QTest::newRow("the destination's own")
            << BackupMode::versioned << std::optional<BackupMode>(BackupMode::mirror) << BackupMode::mirror;
    }
    void rowKeepsTheModeOfTheBackup()
    {
        QFETCH(BackupMode, jobMode);
        QFETCH(std::optional<BackupMode>, destinationMode);
        QFETCH(BackupMode, recorded);
        Harness h;
        const Backup backup(h);
        BackupJob job = h.addJob("Docs", test::local("backup"), jobMode);
        job.destinations[0].modeOverride = destinationMode;
        h.store.replaceJob(job);
        RestoreRequest request = backup.request({ "one/1.txt" });
        request.jobID = job.id;
        request.destinationID = job.destinations[0].id;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.rows().front().result, RunResult::success);
        QCOMPARE(h.rows().front().mode, recorded);
    }

    // Each item weighs its files: a 50 % sample during the second of three one-file items is (1 + 0.5) ÷ 3.
    void progressOfTheWholeRestore()
    {
        Harness h;
        const Backup backup(h);
        h.rsync.setBehaviour("two", halfwayThenHold);
        h.restores.performRestore(backup.request(Backup::threeItems()));
        MV_TRY_COMPARE(h.restores.restore()->progress.fraction.value_or(0), 0.5);

        const RestoreProgressState& state = *h.restores.restore();
        QCOMPARE(toString(state.progress.phase), "running");
        QCOMPARE(state.itemIndex, 1);
        QCOMPARE(state.progress.message, "Restoring 2.txt");
        QCOMPARE(state.progress.bytesTransferred, 5 + 1000); // the first item's, then this sample's
        // The whole restore's files: the first item's, then this one's regular file, copied (rsync's "1/2"
        // counts more than the files there are).
        QCOMPARE(state.progress.filesTotal, 3);
        QCOMPARE(state.progress.filesCompleted, 2);
        QCOMPARE(state.progress.currentFile, "1.txt"); // the last name reported
        QVERIFY(h.restores.transfer());

        h.rsync.release("two");
        MV_TRY_COMPARE(phaseOf(h), "completed");
        QCOMPARE(h.restores.restore()->progress.fraction, 1.0);
    }

    // The figures are the whole restore's, not its last item's: two folders of 30 files end at 60 of 60. A
    // restore that keeps existing files counts those it writes, not every file it checks, and so does its
    // row.
    void figuresOfTheWholeRestore_data()
    {
        QTest::addColumn<bool>("overwriteExisting");
        QTest::addColumn<int>("existing"); // of the 60 files, already at their places
        QTest::addColumn<qint64>("written");
        QTest::newRow("replace existing") << true << 51 << qint64(60);
        QTest::newRow("keep existing") << false << 51 << qint64(9);
        QTest::newRow("keep existing, nothing there") << false << 0 << qint64(60);
    }
    void figuresOfTheWholeRestore()
    {
        QFETCH(bool, overwriteExisting);
        QFETCH(int, existing);
        QFETCH(qint64, written);
        Harness h;
        const Backup backup(h);
        for (int file = 0; file < 60; ++file) {
            const QString name = QString("%1/%2.txt").arg(file < 30 ? "left" : "right").arg(file);
            h.files.write("backup/" + name, "from the backup");
            if (file < existing)
                h.files.write("sources/Docs/" + name, "kept");
        }
        RestoreRequest request = backup.request({ "left", "right" });
        request.overwriteExisting = overwriteExisting;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(phaseOf(h), "completed");
        const RestoreProgressState& state = *h.restores.restore();
        QCOMPARE(state.itemIndex, 1);
        QCOMPARE(QString("%1 of %2").arg(state.progress.filesCompleted).arg(state.progress.filesTotal),
            QString("%1 of %1").arg(written));
        QCOMPARE(h.rows().front().filesCopied, written);
        QCOMPARE(backup.restored("sources/Docs/left/0.txt",
                     overwriteExisting || existing == 0 ? "from the backup" : "kept"),
            true);
        QVERIFY(backup.restored("sources/Docs/right/59.txt", "from the backup"));
    }

    // A stop ends the restore cancelled wherever it comes: nothing starts after it, what was restored
    // before it stays, and no later progress turns it back into running.
    void stopEndsCancelled_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("secondAttempts");
        QTest::addColumn<bool>("firstRestored");
        QTest::newRow("preparing") << "preparing" << 0 << false;
        QTest::newRow("between items") << "between items" << 0 << true;
        QTest::newRow("during an item") << "during an item" << 1 << true;
    }
    void stopEndsCancelled()
    {
        QFETCH(QString, when);
        QFETCH(int, secondAttempts);
        QFETCH(bool, firstRestored);
        Harness h;
        const Backup backup(h);
        // Samples keep coming until the child is stopped, and one more after.
        h.rsync.setBehaviour("two",
            "sample() { printf '      1,000  50%%  1.00MB/s    0:00:01 (xfr#1, to-chk=1/2)\\r'; }\n"
            "trap 'sample; nap 0.3; exit 20' TERM\n"
            "while true; do sample; nap 0.005; done");
        QStringList phases;
        QObject::connect(&h.restores, &RestoreCoordinator::restoreChanged, [&] {
            const auto& state = h.restores.restore();
            if (!state)
                return;
            phases.append(toString(state->progress.phase));
            if (when == "between items" && state->itemIndex == 1
                && state->progress.phase == RunPhase::running)
                h.restores.cancelRestore(); // the second item is shown, its rsync not started yet
        });

        h.restores.performRestore(backup.request(Backup::threeItems()));
        if (when == "preparing")
            h.restores.cancelRestore();
        if (when == "during an item") {
            MV_TRY_COMPARE(h.restores.restore()->progress.fraction.value_or(0), 0.5);
            h.restores.cancelRestore();
            QCOMPARE(phaseOf(h), "cancelling");
        }
        MV_TRY_COMPARE(phaseOf(h), "cancelled");
        QCOMPARE(h.restores.restore()->progress.message, "Restore cancelled");
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QCOMPARE(h.rows().front().errorSummary, "Restore cancelled by the user.");
        QCOMPARE(h.recorded, 1);
        QVERIFY(!h.restores.transfer());
        // The stopped child's last sample was read before the ending and changed nothing.
        const qsizetype cancelling = phases.indexOf("cancelling");
        QVERIFY2(cancelling >= 0, qPrintable(phases.join(' ')));
        for (const QString& later : phases.mid(cancelling))
            QVERIFY2(!later.contains("running"), qPrintable(phases.join(' ')));
        QCOMPARE(h.rsync.attempts("two"), secondAttempts);
        QCOMPARE(h.rsync.attempts("three"), 0);
        QCOMPARE(backup.restored("sources/Docs/one/1.txt", "alpha"), firstRestored);
        QVERIFY(!QFileInfo::exists(h.files.filePath("sources/Docs/three")));
    }

    // One restore at a time: while one is preparing, running or cancelling, a second is refused and the
    // first goes on untouched, and clearRestore() leaves it; once it has ended a new one replaces it.
    void oneRestoreAtATime()
    {
        Harness h;
        const Backup backup(h);
        h.rsync.setBehaviour("one", ScriptedRsync::holdUntilReleased());
        const RestoreRequest second = backup.request({ "two/2.txt" }, "restored");
        h.files.mkdir("restored");
        h.restores.performRestore(backup.request({ "one/1.txt" }));

        // A restore still being planned has no row yet.
        const auto refusedAndUntouched = [&](const QString& phase, size_t rows) {
            QCOMPARE(phaseOf(h), phase);
            const RestoreProgressState before = *h.restores.restore();
            h.coordinator.setIssue(std::nullopt);
            h.restores.performRestore(second);
            QVERIFY(h.coordinator.issue());
            QCOMPARE(h.coordinator.issue()->title, "A restore is already running");
            QCOMPARE(h.coordinator.issue()->message, "Wait for it to finish, then try again.");
            QVERIFY(!h.coordinator.issue()->recovery);
            QCOMPARE(h.coordinator.issue()->symbol, "exclamationmark.triangle.fill");
            QVERIFY(!h.coordinator.issue()->isTemporary);
            h.restores.clearRestore();
            QVERIFY(*h.restores.restore() == before);
            QCOMPARE(h.rows().size(), rows);
        };
        refusedAndUntouched("preparing", 0);
        MV_TRY_COMPARE(h.rsync.attempts("one"), 1);
        refusedAndUntouched("running", 1);
        h.restores.cancelRestore();
        refusedAndUntouched("cancelling", 1);
        MV_TRY_COMPARE(phaseOf(h), "cancelled");

        h.coordinator.setIssue(std::nullopt);
        h.restores.performRestore(second);
        QVERIFY(!h.coordinator.issue());
        QCOMPARE(phaseOf(h), "preparing");
        QCOMPARE(h.restores.restore()->target, h.files.filePath("restored"));
        MV_TRY_COMPARE(phaseOf(h), "completed");
        QVERIFY(backup.restored("restored/two/2.txt", "beta"));
        QCOMPARE(h.rows().size(), size_t(2));
        h.restores.clearRestore();
        QVERIFY(!h.restores.restore());
    }

    // Items land where the plan says, with the folders between made as needed; a chosen folder that is
    // gone ends the restore failed before anything is copied. The figures count the regular files of the
    // last item, not the folders rsync lists with them.
    void filesLandWhereThePlanSays_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("chosen"); // empty: original locations
        QTest::addColumn<QStringList>("expected"); // "path=content", or the failure text
        QTest::addColumn<QString>("files"); // "completed of total" at the end
        QTest::newRow("nested file, original location")
            << QStringList { "deep/er/4.txt" } << "" << QStringList { "sources/Docs/deep/er/4.txt=delta" }
            << "1 of 1";
        QTest::newRow("nested file into a new chosen folder")
            << QStringList { "deep/er/4.txt" } << "new" << QStringList { "new/deep/er/4.txt=delta" }
            << "1 of 1";
        QTest::newRow("folder into a chosen folder")
            << QStringList { "one" } << "new" << QStringList { "new/one/1.txt=alpha" } << "1 of 1";
        QTest::newRow("whole backup into a chosen folder")
            << QStringList { "" } << "new"
            << QStringList { "new/Docs/one/1.txt=alpha", "new/Docs/deep/er/4.txt=delta" } << "4 of 4";
        QTest::newRow("chosen folder gone") << QStringList { "one" } << "gone"
                                            << QStringList { "The folder %1 is not available." } << "0 of 0";
    }
    void filesLandWhereThePlanSays()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, chosen);
        QFETCH(QStringList, expected);
        QFETCH(QString, files);
        Harness h;
        const Backup backup(h);
        h.files.mkdir("new");
        h.restores.performRestore(backup.request(items, chosen));
        QVERIFY(!h.coordinator.issue());
        MV_TRY_COMPARE(h.recorded, 1);
        const RunProgress& progress = h.restores.restore()->progress;
        QCOMPARE(QString("%1 of %2").arg(progress.filesCompleted).arg(progress.filesTotal), files);
        if (chosen == "gone") {
            const QString failure = expected.first().arg(h.files.filePath("gone"));
            QCOMPARE(phaseOf(h), "failed");
            QCOMPARE(h.restores.restore()->progress.message, failure);
            QCOMPARE(h.rows().front().errorSummary, failure);
            // The item's part of the log says why nothing was copied.
            QVERIFY(h.rows().front().logPath);
            QVERIFY2(TempDir::read(*h.rows().front().logPath).contains(failure.toUtf8()),
                TempDir::read(*h.rows().front().logPath).constData());
            QCOMPARE(h.rsync.attempts("gone"), 0);
            QVERIFY(!QFileInfo::exists(h.files.filePath("gone")));
            return;
        }
        QCOMPARE(phaseOf(h), "completed");
        for (const QString& file : expected) {
            const QStringList parts = file.split('=');
            QVERIFY2(backup.restored(parts[0], parts[1].toUtf8()), qPrintable(parts[0]));
        }
    }

    // A request that cannot be planned raises its problem as the issue; nothing is recorded.
    void unplannableRequestRaisesIssue()
    {
        Harness h;
        const Backup backup(h);
        h.restores.performRestore(backup.request({}));
        MV_TRY_VERIFY(h.coordinator.issue());
        QCOMPARE(h.coordinator.issue()->title, "Nothing selected");
        QCOMPARE(h.coordinator.issue()->message, "Choose a file or folder from the backup.");
        QVERIFY(!h.restores.restore());
        QVERIFY(h.rows().empty());
    }

    // The notice of a successful restore counts the files and links it wrote, none included.
    void restoreNotice_data()
    {
        QTest::addColumn<bool>("alreadyThere");
        QTest::addColumn<bool>("notifySuccess");
        QTest::addColumn<QString>("notice");
        QTest::newRow("three files") << false << true << "Restore finished|3 items restored to %1.";
        QTest::newRow("nothing new to copy") << true << true << "Restore finished|0 items restored to %1.";
        QTest::newRow("switched off") << false << false << "";
    }
    void restoreNotice()
    {
        QFETCH(bool, alreadyThere);
        QFETCH(bool, notifySuccess);
        QFETCH(QString, notice);
        Harness h;
        const Backup backup(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        h.settings([&](AppSettings& s) { s.notifySuccess = notifySuccess; });
        if (alreadyThere) // kept as they are: existing files are not replaced
            for (const QString& name : Backup::threeItems())
                h.files.write("sources/Docs/" + name, "mine");
        h.restores.performRestore(backup.request(Backup::threeItems()));
        MV_TRY_COMPARE(phaseOf(h), "completed");
        QCOMPARE(h.rows().front().filesCopied, alreadyThere ? 0 : 3);
        QCOMPARE(backup.restored("sources/Docs/one/1.txt", alreadyThere ? "mine" : "alpha"), true);
        if (notice.isEmpty()) {
            QVERIFY(h.server.settle(h.bus.connection()));
            QVERIFY(h.server.notices().isEmpty());
        } else {
            MV_TRY_COMPARE(h.server.notices().size(), 1);
            QCOMPARE(
                h.server.notices()[0].title + "|" + h.server.notices()[0].body, notice.arg(backup.source));
        }
    }

    // Whether to ask first: the names a restore would replace, or nothing for a request that cannot be
    // planned (starting it then raises the problem).
    void requiredConfirmation()
    {
        Harness h;
        const Backup backup(h);
        h.files.write("sources/Docs/one/1.txt", "mine");
        QCOMPARE(QCoro::waitFor(h.restores.restoreRequiredConfirmation(backup.request(Backup::threeItems()))),
            (RestoreCheck { { ReplacedItem::file("1.txt") }, std::nullopt }));
        QCOMPARE(QCoro::waitFor(h.restores.restoreRequiredConfirmation(backup.request({}))), RestoreCheck {});
        QVERIFY(!h.coordinator.issue());
        QVERIFY(h.rows().empty());
    }

    // Replacing never deletes a folder of the person's where the backup holds a link (or a file): the check
    // says the folder will be kept, apart from the files it lists; the restore brings everything else, keeps
    // the folder as it is, and fails saying so in a restore's words, its row counting the files that arrived.
    void replacingKeepsAFolderWhereTheBackupHoldsALink()
    {
        Harness h;
        const Backup backup(h);
        QCOMPARE(::symlink("/etc", QFile::encodeName(backup.root + "/docs").constData()), 0);
        // A link that takes the place of a file of hers arrives too.
        QCOMPARE(::symlink("1.txt", QFile::encodeName(backup.root + "/one/latest.txt").constData()), 0);
        h.files.write("sources/Docs/one/latest.txt", "my latest");
        h.files.write("sources/Docs/one/1.txt", "mine");
        h.files.write("sources/Docs/two/2.txt", "mine too");
        h.files.write("sources/Docs/docs/plan.txt", "my plan");
        RestoreRequest request = backup.request({ "" });
        const QString kept = "Your folder “docs” %1 kept: the backup holds a link there, and a restore never "
                             "deletes a folder to put something else in its place.";
        QCOMPARE(QCoro::waitFor(h.restores.restoreRequiredConfirmation(request)),
            (RestoreCheck { { ReplacedItem::file("one/1.txt"),
                                { "one/latest.txt", StandingItem::Kind::link, "1.txt", std::nullopt },
                                ReplacedItem::file("two/2.txt") },
                kept.arg("will be") }));

        request.overwriteExisting = true;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);
        const QString failure = kept.arg("was") + " Everything else was restored.";
        QCOMPARE(phaseOf(h), "failed");
        QCOMPARE(h.restores.restore()->progress.message, failure);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(row.errorSummary, failure);
        QCOMPARE(row.filesCopied, qint64(5));
        QVERIFY(row.logPath && TempDir::read(*row.logPath).contains(failure.toUtf8()));
        QVERIFY(backup.restored("sources/Docs/one/1.txt", "alpha"));
        QVERIFY(backup.restored("sources/Docs/two/2.txt", "beta"));
        QVERIFY(backup.restored("sources/Docs/deep/er/4.txt", "delta"));
        QVERIFY(backup.restored("sources/Docs/docs/plan.txt", "my plan"));
        QVERIFY(!QFileInfo(backup.source + "/docs").isSymLink());
        QCOMPARE(QFileInfo(backup.source + "/one/latest.txt").symLinkTarget(), backup.source + "/one/1.txt");

        // The link chosen alone, then a file: the item after it is restored too.
        h.files.write("sources/Docs/three/3.txt", "changed since");
        RestoreRequest two = backup.request({ "docs", "three/3.txt" });
        two.overwriteExisting = true;
        h.clock.advance(std::chrono::minutes(1)); // its row comes first
        h.restores.performRestore(two);
        MV_TRY_COMPARE(h.recorded, 2);
        const BackupRunRecord second = h.rows().front();
        QCOMPARE(second.result, RunResult::failed);
        QCOMPARE(second.errorSummary, failure);
        QCOMPARE(second.filesCopied, qint64(1));
        QVERIFY(backup.restored("sources/Docs/three/3.txt", "gamma"));
        QVERIFY(backup.restored("sources/Docs/docs/plan.txt", "my plan"));
    }

    // Quitting during a restore stops its child and starts no further item.
    void shutdownStopsTheRestore()
    {
        Harness h;
        const Backup backup(h);
        h.rsync.setBehaviour("one", ScriptedRsync::holdUntilReleased());
        h.restores.performRestore(backup.request(Backup::threeItems()));
        MV_TRY_COMPARE(h.rsync.attempts("one"), 1);
        MV_TRY_VERIFY(h.rsync.pid("one") > 0);
        QVERIFY(h.shutDown());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(h.rsync.pid("one"))));
        QCOMPARE(phaseOf(h), "cancelled");
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QCOMPARE(h.rsync.attempts("two"), 0);
    }

    // A restore that fills the drive puts no file in its place cut: each is the backup's whole or as it
    // was, the person's own included, with nothing hidden left beside it. Its summary names the file that
    // did not fit and counts the files stored whole, as its row does; once space is freed, the same restore
    // brings every file whole.
    void aFullDriveLeavesEachFileWholeOrAsItWas_data()
    {
        QTest::addColumn<bool>("originalPlaces");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<qint64>("persons"); // bytes of the person's own f0.bin at the target; 0: none
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<int>("fitted"); // files the first restore stores whole
        QTest::newRow("into an empty folder") << false << false << qint64(0) << qint64(2'000'000) << 4;
        QTest::newRow("replacing the person's bigger file")
            << true << true << qint64(1'500'000) << qint64(4'291'456) << 0;
        QTest::newRow("keeping the person's file")
            << true << false << qint64(1'000'000) << qint64(2'000'000) << 3;
    }
    void aFullDriveLeavesEachFileWholeOrAsItWas()
    {
        QFETCH(bool, originalPlaces);
        QFETCH(bool, overwrite);
        QFETCH(qint64, persons);
        QFETCH(qint64, filler);
        QFETCH(int, fitted);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own");
        Harness h;
        const SixFiles six(h);
        const QString target = h.files.filePath(originalPlaces ? "drive/Docs/set" : "drive/chosen/set");
        const QByteArray own(persons, 'P');
        if (persons > 0)
            h.files.write(target.mid(h.files.path().size() + 1) + "/f0.bin", own);
        h.files.write("drive/filler", QByteArray(filler, 'F'));
        const RestoreRequest request = six.request(originalPlaces, overwrite);
        // What each file is once a restore has stored the first `stored` of those it writes.
        const auto expected = [&](int stored) {
            QStringList files;
            int written = 0;
            for (int file = 0; file < SixFiles::count; ++file) {
                const bool kept = file == 0 && persons > 0 && !overwrite;
                const bool whole = !kept && written++ < stored;
                files.append(whole ? "backup's" : file == 0 && persons > 0 ? "own" : "none");
            }
            return files;
        };
        const auto found = [&] {
            QStringList files;
            for (int file = 0; file < SixFiles::count; ++file) {
                const QString path = SixFiles::name(target, file);
                const QByteArray bytes = QFileInfo::exists(path) ? TempDir::read(path) : QByteArray();
                files.append(!QFileInfo::exists(path)      ? "none"
                        : bytes == SixFiles::backups(file) ? "backup's"
                        : bytes == own                     ? "own"
                                                           : QString("cut, %1 bytes").arg(bytes.size()));
            }
            return files;
        };
        const auto nothingElse = [&](const QStringList& files) {
            QStringList names { "set" };
            for (int file = 0; file < SixFiles::count; ++file) {
                if (files.at(file) != "none")
                    names.append(SixFiles::name("set", file));
            }
            return entriesBelow(QFileInfo(target).path()) == names;
        };

        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(phaseOf(h), "failed");
        QCOMPARE(found(), expected(fitted));
        QVERIFY2(nothingElse(found()), qPrintable(entriesBelow(QFileInfo(target).path()).join(' ')));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(row.filesCopied, fitted);
        const QString summary = row.errorSummary.value_or(QString());
        QCOMPARE(h.restores.restore()->progress.message, summary);
        const int notFitting = fitted + (persons > 0 && !overwrite ? 1 : 0);
        QVERIFY2(summary.contains(SixFiles::name(target, notFitting) + "”"), qPrintable(summary));
        QVERIFY2(summary.contains("the files already there were not changed for it."), qPrintable(summary));
        if (fitted > 0)
            QVERIFY2(summary.contains(QString("%1 files").arg(fitted)), qPrintable(summary));

        QVERIFY(QFile::remove(h.files.filePath("drive/filler")));
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 2);
        QCOMPARE(phaseOf(h), "completed");
        QCOMPARE(found(), expected(SixFiles::count));
        QVERIFY2(nothingElse(found()), qPrintable(entriesBelow(QFileInfo(target).path()).join(' ')));
    }

    // A restore stopped while it writes a file over the person's leaves the person's file as it was, and
    // nothing of the backup's beside it, also when rsync does not answer the stop and is killed.
    void aStopLeavesThePersonsFileAsItWas_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("rsync stops") << true;
        QTest::newRow("rsync is killed") << false;
    }
    void aStopLeavesThePersonsFileAsItWas()
    {
        QFETCH(bool, answers);
        Harness h;
        const Backup backup(h);
        const QByteArray backups(4'000'000, 'b');
        h.files.write("backup/two/big.bin", backups);
        const QByteArray own(1'000'000, 'P');
        h.files.write("sources/Docs/two/big.bin", own);
        // Slow enough to be stopped in the middle of the file.
        h.rsync.setBehaviour("Docs", "exec /usr/bin/rsync --bwlimit=100 \"$@\"");
        RestoreRequest request = backup.request({ "two" });
        request.overwriteExisting = true;
        h.restores.performRestore(request);
        // rsync writes the backup's file under a hidden name beside the person's; some of it has arrived.
        MV_TRY_VERIFY(
            std::ranges::any_of(QDir(backup.source + "/two").entryInfoList(QDir::Files | QDir::Hidden),
                [](const QFileInfo& file) {
                    return file.fileName().startsWith(".big.bin.") && file.size() > 0;
                }));
        // Nothing else is made there that a program killed now would leave behind.
        QCOMPARE(QDir(backup.source).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "two" });
        // Stopped, rsync acts on the stop only once killed: after the controller's wait.
        if (!answers)
            QCOMPARE(::kill(-pid_t(h.rsync.pid("Docs")), SIGSTOP), 0);
        h.restores.cancelRestore();
        if (!answers)
            h.clock.advance(RsyncProcessController::killDelay);
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(phaseOf(h), "cancelled");
        QCOMPARE(TempDir::read(backup.source + "/two/big.bin"), own);
        QCOMPARE(entriesBelow(backup.source), QStringList({ "two", "two/2.txt", "two/big.bin" }));
    }

    // Whatever a restore's card and row say of its ending, its log says too.
    void theLogHoldsTheEndingsReason_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("chosen"); // the chosen folder, in the test's folder; "": original places
        QTest::addColumn<QString>("behaviour"); // the stand-in's for the folder "two"
        QTest::addColumn<QString>("message"); // what the row's summary holds; %1: the test's folder
        QTest::newRow("a folder nothing can be made in") << "one"
                                                         << "drive/locked"
                                                         << ""
                                                         << "“%1/drive/locked/one”: operation not permitted.";
        QTest::newRow("a file where a folder goes")
            << "deep/er/4.txt"
            << "blocked"
            << ""
            << "%1/blocked/deep is a file, so nothing can be restored into it.";
        QTest::newRow("the backup removed under it")
            << "two/2.txt"
            << ""
            << "rm -r -- \"${@: -2:1}\"; /usr/bin/rsync \"$@\""
            << "The backup was removed while it was being restored: %1/backup/two/2.txt is no longer there. "
               "Files already restored were kept.";
        QTest::newRow("files gone from the backup")
            << "two/2.txt"
            << ""
            << "/usr/bin/rsync \"$@\"; exit 24"
            << "Some files were removed from the backup while it was being restored; they were not restored.";
        QTest::newRow("stopped") << "two/2.txt"
                                 << "" << ScriptedRsync::holdUntilReleased()
                                 << "Restore cancelled by the user.";
    }
    void theLogHoldsTheEndingsReason()
    {
        QFETCH(QString, item);
        QFETCH(QString, chosen);
        QFETCH(QString, behaviour);
        QFETCH(QString, message);
        Harness h;
        const Backup backup(h);
        std::optional<mv::test::Mount> drive;
        if (chosen == "drive/locked") {
            if (!mv::test::inPrivateMountNamespace())
                QSKIP("needs a mount namespace of its own");
            drive.emplace(mv::test::Mount::tmpfs(h.files.mkdir("drive")));
            QVERIFY(makeImmutable(h.files.mkdir(chosen)));
        } else if (chosen == "blocked") {
            h.files.write("blocked/deep", "a file");
        }
        h.rsync.setBehaviour("two", behaviour);
        h.restores.performRestore(backup.request({ item }, chosen));
        if (message.startsWith("Restore cancelled")) {
            MV_TRY_COMPARE(h.rsync.attempts("two"), 1);
            h.restores.cancelRestore();
        }
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.contains(message.replace("%1", h.files.path())), qPrintable(summary));
        QVERIFY(summary.startsWith(h.restores.restore()->progress.message.value_or("none")));
        QVERIFY(row.logPath);
        const QString log = QString::fromUtf8(TempDir::read(*row.logPath));
        QVERIFY2(log.contains(summary), qPrintable(log));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the test may mount.
    mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_CoordinatorRestore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CoordinatorRestore.moc"

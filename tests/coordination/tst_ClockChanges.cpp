#include "engine/restore/RestoreRequest.h"
#include "engine/versions/VersionedStore.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mv;
using namespace std::chrono_literals;
using Harness = mv::test::CoordinatorHarness;
using mv::test::local;
using mv::test::ScriptedRsync;
using mv::test::TempDir;

namespace {

// Writes a source file modified at `time`: rsync tells files of the same size apart by that time alone.
bool writeAt(Harness& h, const QString& path, const QByteArray& bytes, const QDateTime& time)
{
    const QString written = h.files.write(path, bytes);
    const timespec times[2] { { time.toSecsSinceEpoch(), 0 }, { time.toSecsSinceEpoch(), 0 } };
    return ::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0) == 0;
}

ino_t inodeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QDateTime utc(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

// Runs while the wall clock is set: summer time ending (the system's zone is Berlin's) and a clock set back
// after it ran ahead.
class tst_ClockChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFileInfo("/usr/bin/rsync").isExecutable()); }

    // Versioned runs keep every run's own version, the newest by when they were made: what restore offers
    // first and the next run links against is the last run's.
    void versionsAcrossAClockChange_data()
    {
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<int>("retention");
        QTest::addColumn<QStringList>("kept"); // the versions left, newest first
        // 02:30 CEST and, an hour later, 02:30 CET.
        QTest::newRow("summer time ends, every hour")
            << QList { utc(10, 25, 0, 30), utc(10, 25, 1, 30) } << 5 << QStringList { "run 2", "run 1" };
        // 02:58 and 02:59 CEST, then 02:00 and 02:01 CET.
        QTest::newRow("summer time ends, every minute") << QList { utc(10, 25, 0, 58), utc(10, 25, 0, 59),
            utc(10, 25, 1, 0), utc(10, 25, 1, 1) } << 2 << QStringList { "run 4", "run 3" };
        QTest::newRow("clock set back two hours")
            << QList { utc(12, 9, 10, 0), utc(12, 9, 10, 1), utc(12, 9, 8, 2), utc(12, 9, 8, 3) } << 2
            << QStringList { "run 4", "run 3" };
    }
    void versionsAcrossAClockChange()
    {
        QFETCH(QList<QDateTime>, starts);
        QFETCH(int, retention);
        QFETCH(QStringList, kept);
        Harness h;
        BackupJob job = h.addJob("Docs", local("ssd"), BackupMode::versioned);
        job.destinations[0].retention = retention;
        for (int run = 1; run <= starts.size(); ++run) {
            const QDateTime start = starts[run - 1];
            h.clock.set(start);
            QVERIFY(writeAt(h, "sources/Docs/version.txt", "run " + QByteArray::number(run), start));
            // Changed by every run but the last, which finds it as the run before left it.
            if (run < starts.size())
                QVERIFY(
                    writeAt(h, "sources/Docs/notes.txt", "notes of run " + QByteArray::number(run), start));
            h.enqueue(job);
            MV_TRY_COMPARE(h.recorded, run);
            QCOMPARE(h.rows().front().result, RunResult::success);
            h.clock.advance(7s); // past the finished entry's hold
        }

        const QStringList snapshots = VersionedStore::snapshots(h.files.filePath("ssd"));
        QStringList versions;
        for (const QString& snapshot : snapshots)
            versions.append(QString::fromUtf8(TempDir::read(snapshot + "/version.txt")));
        QCOMPARE(versions, kept);
        // The last run linked the file it did not change to the run before it.
        QCOMPARE(inodeOf(snapshots[0] + "/notes.txt"), inodeOf(snapshots[1] + "/notes.txt"));
    }

    // A row never ends before it starts: how long a run took is measured on the steady clock, whatever the
    // wall clock is set to meanwhile.
    void rowEndsAfterItsStart_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void rowEndsAfterItsStart()
    {
        QFETCH(bool, restore);
        Harness h;
        const QString behaviour = "/usr/bin/rsync \"$@\" || exit; " + ScriptedRsync::markReached("copied")
            + "; " + ScriptedRsync::holdUntilReleased();
        const QDateTime start = h.clock.now();
        // The stand-in knows a restore by the folder of its item, a backup by its destination folder.
        const QString folder = restore ? "one" : "ssd";
        h.rsync.setBehaviour(folder, behaviour);
        std::optional<RunKey> key;
        if (restore) {
            h.files.write("backup/one/1.txt", "alpha");
            RestoreRequest request;
            request.jobID = QUuid::createUuid();
            request.destinationID = QUuid::createUuid();
            request.rootPath = h.files.filePath("backup");
            request.items = { h.files.filePath("backup/one/1.txt") };
            request.targetBase = h.files.mkdir("restored");
            request.jobName = "Docs";
            request.sourcePath = h.files.mkdir("sources/Docs");
            request.destinationName = "Docs SSD";
            h.restores.performRestore(request);
        } else {
            key = h.enqueue(h.addJob("Docs", local("ssd")));
        }
        MV_TRY_VERIFY(h.rsync.hasReached(folder, "copied"));

        h.clock.set(start.addSecs(-7200));
        h.clock.advance(4s);
        h.rsync.release(folder);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(row.startedAt, start);
        QCOMPARE(row.endedAt, std::optional(start.addSecs(4)));
        if (key)
            QCOMPARE(h.destination(*key).lastSuccess, std::optional(start.addSecs(4)));
    }
};

int main(int argc, char** argv)
{
    // A system zone with summer time: the wall clock repeats an hour when it ends.
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    tst_ClockChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ClockChanges.moc"

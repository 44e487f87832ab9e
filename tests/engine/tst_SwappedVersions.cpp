#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/RsyncTransfer.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "support/ExecutableScript.h"
#include "support/FilesBelow.h"
#include "support/IgnoringListener.h"
#include "support/ManualClock.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

// A versioned run on a drive, with something renamed in the folder of the versions just as rsync starts:
// the earlier version rsync compares with, or the new snapshot the run made. What the run checked is what
// it uses; what is put at a name after the check is never written, read, finished or removed.

using namespace mv;

namespace {

const QDateTime firstRun(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

// A backup of "source" into "versions": her files, and the job and destination of her versioned runs.
struct Versions {
    test::TempSupportDir support;
    test::TempDir files;
    QString source = files.mkdir(QStringLiteral("source"));
    QString root = files.mkdir(QStringLiteral("versions"));
    BackupJob job = BackupJob::create(firstRun);
    BackupDestination destination = BackupDestination::create(firstRun);

    Versions()
    {
        files.write(QStringLiteral("source/a.txt"), "alpha");
        files.write(QStringLiteral("source/docs/b.txt"), "beta");
        job.mode = BackupMode::versioned;
        job.source.path = source;
        destination.path = root;
        destination.retention = 5;
    }

    // A run at `at` with the rsync `rsync`: its plan, and how its transfer ended.
    std::pair<RunPlan, test::TaskOutcome<TransferOutcome>> run(const QDateTime& at, const QString& rsync)
    {
        AppSettings settings;
        settings.rsyncPath = rsync;
        const RunPlan plan = PlanBuilder::build(job, destination, settings, at);
        test::ManualClock clock;
        RsyncTransfer transfer(plan, files.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        return { plan, test::waitForOutcome(transfer.run(listener)) };
    }
};

qulonglong inodeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

class tst_SwappedVersions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // As rsync starts, the earlier version it compares with is renamed aside and a folder with the same
    // names, sizes and times but other bytes put in its place; or the new snapshot is renamed aside and the
    // earlier version renamed to its name; or both. rsync writes into the folder the run made, and links
    // from the earlier version the run checked: her new version holds her files, as links to her earlier
    // one, and nothing is written into the earlier version nor read from the folder put in its place. The
    // earlier version at the new one's name is never finished as the new one, nor removed as unfinished.
    void whatWasCheckedIsWhatIsUsed_data()
    {
        QTest::addColumn<bool>("baseSwapped");
        QTest::addColumn<bool>("snapshotSwapped");
        QTest::newRow("the earlier version swapped") << true << false;
        QTest::newRow("the earlier version renamed to the new one's name") << false << true;
        QTest::newRow("both") << true << true;
    }
    void whatWasCheckedIsWhatIsUsed()
    {
        QFETCH(bool, baseSwapped);
        QFETCH(bool, snapshotSwapped);
        Versions versions;
        const auto [firstPlan, firstOutcome] = versions.run(firstRun, QStringLiteral("/usr/bin/rsync"));
        QVERIFY(firstOutcome.value && !firstOutcome.value->failure);
        QVERIFY(VersionedStore::finishSnapshot(*firstPlan.snapshotPath));
        const QString first = *firstPlan.snapshotPath;
        const QDateTime secondRun = firstRun.addSecs(3600);
        const QString second = versions.root + u'/' + VersionedStore::snapshotNameChoices(secondRun).first();
        const QString firstAside = first + QStringLiteral(".aside");
        const QString secondAside = second + QStringLiteral(".aside");
        // His folder: her first version's names, sizes, modes and times, and bytes of his.
        const QString his = versions.files.filePath(QStringLiteral("his"));
        QVERIFY(QProcess::execute(QStringLiteral("/bin/cp"), { QStringLiteral("-a"), first, his }) == 0);
        for (const auto& [name, bytes] :
            { std::pair { "a.txt", QByteArray("ALPHA") }, std::pair { "docs/b.txt", QByteArray("BETA") } }) {
            const QString file = his + u'/' + QLatin1String(name);
            const QDateTime time = QFileInfo(file).lastModified();
            QFile written(file);
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write(bytes) == bytes.size());
            QVERIFY(written.setFileTime(time, QFileDevice::FileModificationTime));
        }
        QByteArray moves;
        if (baseSwapped)
            moves += "mv '" + QFile::encodeName(first) + "' '" + QFile::encodeName(firstAside) + "' && mv '"
                + QFile::encodeName(his) + "' '" + QFile::encodeName(first) + "' && ";
        const QString earlier = baseSwapped ? firstAside : first;
        if (snapshotSwapped)
            moves += "mv '" + QFile::encodeName(second) + "' '" + QFile::encodeName(secondAside) + "' && mv '"
                + QFile::encodeName(earlier) + "' '" + QFile::encodeName(second) + "' && ";
        const QString rsync = test::executableScript(
            versions.files, QStringLiteral("rsync"), moves + "exec /usr/bin/rsync \"$@\"\n");
        const QString herFirst = snapshotSwapped ? second : earlier; // where her first version is now
        const QString made = snapshotSwapped ? secondAside : second; // where the folder the run made is now

        const auto [plan, outcome] = versions.run(secondRun, rsync);

        QCOMPARE(*plan.snapshotPath, second);
        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(test::TempDir::read(made + QStringLiteral("/a.txt")), "alpha");
        QCOMPARE(test::TempDir::read(made + QStringLiteral("/docs/b.txt")), "beta");
        QCOMPARE(inodeOf(made + QStringLiteral("/a.txt")), inodeOf(herFirst + QStringLiteral("/a.txt")));
        QCOMPARE(test::entriesOf(herFirst), QStringList({ "a.txt", "docs" }));
        QCOMPARE(test::TempDir::read(herFirst + QStringLiteral("/a.txt")), "alpha");
        if (baseSwapped)
            QCOMPARE(test::TempDir::read(first + QStringLiteral("/a.txt")), "ALPHA");
        if (!snapshotSwapped)
            return;
        const std::expected<void, QString> finished
            = VersionedStore::finishSnapshot(second, {}, plan.snapshotIdentity);
        QCOMPARE(finished ? QStringLiteral("finished") : finished.error(),
            QStringLiteral(
                "The snapshot %1 could not be marked complete: another folder than the one this run "
                "wrote stands at its name now. It was left as it is, and is not counted as a "
                "version.")
                .arg(second));
        const auto discarded = VersionedStore::discardUnfinishedSnapshot(plan);
        QCOMPARE(discarded ? QStringLiteral("discarded") : discarded.error(),
            QStringLiteral(
                "The unfinished snapshot %1 could not be removed: another folder than the one this "
                "run wrote stands at its name now, and was left as it is")
                .arg(second));
        QCOMPARE(test::entriesOf(second), QStringList({ "a.txt", "docs" }));
        QCOMPARE(test::TempDir::read(second + QStringLiteral("/docs/b.txt")), "beta");
        // Nothing says the earlier version there is unfinished: no later run removes it.
        VersionedStore::discardUnfinishedSnapshots(versions.root);
        QVERIFY(QFileInfo(second).isDir());
    }

    // Versions kept where others may write, whose earlier version holds a folder others may write in (as
    // an earlier version of the program kept a team folder's modes): as rsync starts, that folder is
    // swapped for a look-alike with other bytes. rsync compares with nothing of that version: the new one is
    // a whole copy of her source, holding her bytes, and the run's log says why.
    void anEarlierVersionOthersMayChangeIsNeverLinkedFrom()
    {
        Versions versions;
        QCOMPARE(::chmod(QFile::encodeName(versions.root).constData(), 01777), 0);
        const auto [firstPlan, firstOutcome] = versions.run(firstRun, QStringLiteral("/usr/bin/rsync"));
        QVERIFY(firstOutcome.value && !firstOutcome.value->failure);
        QVERIFY(VersionedStore::finishSnapshot(*firstPlan.snapshotPath));
        const QString first = *firstPlan.snapshotPath;
        QCOMPARE(::chmod(QFile::encodeName(first + QStringLiteral("/docs")).constData(), 0777), 0);
        const QString his = versions.files.mkdir(QStringLiteral("his"));
        QVERIFY(QProcess::execute(
                    QStringLiteral("/bin/cp"), { QStringLiteral("-a"), first + QStringLiteral("/docs"), his })
            == 0);
        // Her bytes' size, mode and time to the nanosecond: only the bytes tell his file from hers.
        const QString lookAlike = his + QStringLiteral("/docs/b.txt");
        QFile written(lookAlike);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write("BETA") == 4);
        written.close();
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/touch"),
                     { QStringLiteral("-r"), first + QStringLiteral("/docs/b.txt"), lookAlike }),
            0);
        const QByteArray docs = QFile::encodeName(first + QStringLiteral("/docs"));
        const QString rsync = test::executableScript(versions.files, QStringLiteral("rsync"),
            "mv '" + docs + "' '" + docs + ".aside' && mv '" + QFile::encodeName(his) + "/docs' '" + docs
                + "' && exec /usr/bin/rsync \"$@\"\n");

        const auto [plan, outcome] = versions.run(firstRun.addSecs(3600), rsync);

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        const QString second = *plan.snapshotPath;
        QCOMPARE(test::TempDir::read(second + QStringLiteral("/docs/b.txt")), "beta");
        QCOMPARE(test::TempDir::read(second + QStringLiteral("/a.txt")), "alpha");
        QVERIFY(inodeOf(second + QStringLiteral("/a.txt")) != inodeOf(first + QStringLiteral("/a.txt")));
        const QString log
            = QString::fromUtf8(test::TempDir::read(versions.files.filePath(QStringLiteral("run.log"))));
        QVERIFY2(
            log.contains(QStringLiteral("This version is a whole copy of the source, made without linking to "
                                        "the earlier version “%1”: others may change “docs” there")
                             .arg(first)),
            qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(tst_SwappedVersions)
#include "tst_SwappedVersions.moc"

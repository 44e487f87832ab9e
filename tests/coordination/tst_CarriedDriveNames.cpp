#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FuseDrive.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Backups onto the drives people carry, mounted through FUSE as a desktop mounts them: exFAT, which keeps
// one name for names that differ only in case and holds no links, and NTFS with Windows' names only.

using namespace mv;
using Harness = mv::test::CoordinatorHarness;
using mv::test::FuseDrive;
using mv::test::local;

namespace {

// The drive's mount point inside the harness's folder; the job's destination is "drive/backup".
constexpr char mountPoint[] = "drive";
constexpr char backup[] = "drive/backup";

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Runs the job a minute after the run before, so that its row is the newest, and gives that row once the
// harness has recorded `runs` runs in all; false when it had not within the integration timeout.
bool run(Harness& h, const BackupJob& job, int runs, BackupRunRecord& row, bool confirmedMirror = true)
{
    if (runs > 1)
        h.clock.advance(std::chrono::minutes(1));
    h.enqueue(job, confirmedMirror);
    if (!QTest::qWaitFor([&] { return h.recorded >= runs; }, int(mv::test::integrationTimeout.count())))
        return false;
    row = h.rows().front();
    return true;
}

// The folder a run wrote into: the newest snapshot of a versioned job, else the backup folder.
QString writtenFolder(const Harness& h, BackupMode mode)
{
    const QString folder = h.files.filePath(backup);
    if (mode != BackupMode::versioned)
        return folder;
    const QStringList snapshots = QDir(folder).entryList({ "20*" }, QDir::Dirs, QDir::Name);
    return snapshots.isEmpty() ? folder + "/(no snapshot)" : folder + u'/' + snapshots.last();
}

QStringList snapshotsIn(const Harness& h)
{
    return QDir(h.files.filePath(backup)).entryList({ "20*" }, QDir::Dirs, QDir::Name);
}

QString logOf(const BackupRunRecord& row)
{
    return row.logPath ? QString::fromUtf8(read(*row.logPath)) : QString();
}

// The row's summary without what a drive's first run says the drive cannot keep, which has tests of its own.
std::optional<QString> summaryOf(const BackupRunRecord& row)
{
    QString summary = row.errorSummary.value_or(QString());
    if (const qsizetype note = summary.indexOf(QStringLiteral("This drive is formatted")); note >= 0)
        summary = summary.first(note).trimmed();
    return summary.isEmpty() ? std::nullopt : std::optional(summary);
}

} // namespace

class tst_CarriedDriveNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Report.txt and report.txt, a folder Docs and a file docs: on a drive that keeps one name for both,
    // the first of each pair is copied and stays the same every run, the other is left out and named; a
    // drive that tells them apart keeps all four.
    void namesThatDifferOnlyInCase_data()
    {
        QTest::addColumn<FuseDrive::Format>("format");
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("foldsCase");
        QTest::newRow("exFAT incremental") << FuseDrive::Format::ExFat << BackupMode::incremental << true;
        QTest::newRow("exFAT versioned") << FuseDrive::Format::ExFat << BackupMode::versioned << true;
        QTest::newRow("exFAT mirror") << FuseDrive::Format::ExFat << BackupMode::mirror << true;
        // ntfs-3g keeps names as they are written.
        QTest::newRow("NTFS incremental") << FuseDrive::Format::Ntfs << BackupMode::incremental << false;
    }
    void namesThatDifferOnlyInCase()
    {
        QFETCH(FuseDrive::Format, format);
        QFETCH(BackupMode, mode);
        QFETCH(bool, foldsCase);
        Harness h;
        const FuseDrive drive(format, h.files.mkdir(mountPoint));
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", local(backup), mode);
        h.files.write("sources/Docs/Report.txt", "upper");
        h.files.write("sources/Docs/report.txt", "lower");
        h.files.write("sources/Docs/Docs/inner.txt", "inner");
        h.files.write("sources/Docs/docs", "a file");
        // Brackets are a wildcard to rsync: the name left out is left out, not the one kept.
        h.files.write("sources/Docs/Photo [1].jpg", "first");
        h.files.write("sources/Docs/photo [1].jpg", "second");

        const QString words
            = "Docs and docs differ only in case; the drive keeps one name for both: docs was not "
              "copied. 2 more names were left out for the same reason; the log names each.";
        for (int runs = 1; runs <= 2; ++runs) {
            BackupRunRecord row;
            QVERIFY(run(h, job, runs, row));
            QCOMPARE(row.result, RunResult::success);
            const QString folder = writtenFolder(h, mode);
            QCOMPARE(read(folder + "/Report.txt"), QByteArray("upper"));
            QCOMPARE(read(folder + "/Docs/inner.txt"), QByteArray("inner"));
            QCOMPARE(read(folder + "/Photo [1].jpg"), QByteArray("first"));
            if (foldsCase) {
                QVERIFY(QFileInfo(folder + "/docs").isDir());
                QCOMPARE(summaryOf(row).value_or(QString()), words);
                const QString log = logOf(row);
                QVERIFY2(
                    log.contains("Report.txt and report.txt differ only in case; the drive keeps one name "
                                 "for both: report.txt was not copied."),
                    qPrintable(log));
                QVERIFY(log.contains("Docs and docs differ only in case"));
                QVERIFY2(!log.contains("deleting"), qPrintable(log));
            } else {
                QCOMPARE(read(folder + "/report.txt"), QByteArray("lower"));
                QCOMPARE(read(folder + "/docs"), QByteArray("a file"));
                QCOMPARE(read(folder + "/photo [1].jpg"), QByteArray("second"));
                QCOMPARE(summaryOf(row), std::nullopt);
            }
        }
    }

    // A folder renamed from docs to Docs on the source: to a drive that folds case the backup's docs is
    // the same folder, so an unconfirmed mirror finds nothing to delete and keeps its files. A drive that
    // tells the names apart holds an old folder, which the mirror asks to delete.
    void mirrorKeepsANameTheSourceHoldsInAnotherCase_data()
    {
        QTest::addColumn<FuseDrive::Format>("format");
        QTest::addColumn<RunResult>("secondResult");
        QTest::addColumn<QString>("keptCopy");
        QTest::newRow("exFAT") << FuseDrive::Format::ExFat << RunResult::success << "Docs/inner.txt";
        QTest::newRow("NTFS") << FuseDrive::Format::Ntfs << RunResult::skipped << "docs/inner.txt";
    }
    void mirrorKeepsANameTheSourceHoldsInAnotherCase()
    {
        QFETCH(FuseDrive::Format, format);
        QFETCH(RunResult, secondResult);
        QFETCH(QString, keptCopy);
        Harness h;
        const FuseDrive drive(format, h.files.mkdir(mountPoint));
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", local(backup), BackupMode::mirror);
        h.files.write("sources/Docs/docs/inner.txt", "inner");
        BackupRunRecord row;
        QVERIFY(run(h, job, 1, row));
        QCOMPARE(row.result, RunResult::success);

        QVERIFY(QDir().rename(h.files.filePath("sources/Docs/docs"), h.files.filePath("sources/Docs/Docs")));
        QVERIFY(run(h, job, 2, row, false));
        QCOMPARE(row.result, secondResult);
        QCOMPARE(read(h.files.filePath(QString(backup) + u'/' + keptCopy)), QByteArray("inner"));
        QCOMPARE(read(h.files.filePath(QString(backup) + "/a.txt")), QByteArray("alpha"));
    }

    // Items the drive refuses (a link on exFAT; on NTFS CON and names with a character Windows forbids): the
    // run keeps what the drive can hold (a versioned run its snapshot), counts only what was stored, and
    // names what was refused. The run after it, with nothing changed, copies nothing.
    void refusedItems_data()
    {
        QTest::addColumn<FuseDrive::Format>("format");
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<QStringList>("refusedFiles");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<QString>("summary");
        QTest::newRow("exFAT link, versioned")
            << FuseDrive::Format::ExFat << BackupMode::versioned << QStringList {} << true
            << "The drive cannot hold symbolic links, so link was not copied.";
        QTest::newRow("exFAT names and link, incremental")
            << FuseDrive::Format::ExFat << BackupMode::incremental
            << QStringList { "a:b.txt", "sub/what?.txt" } << true
            << "The drive refuses 2 names, so these were not copied: a:b.txt and sub/what?.txt. The drive "
               "cannot hold symbolic links, so link was not copied.";
        QTest::newRow("NTFS names, versioned")
            << FuseDrive::Format::Ntfs << BackupMode::versioned
            << QStringList { "CON", "a:b.txt", "what?.txt", "sub/x<y>.txt" } << false
            << "The drive refuses 4 names, so these were not copied: CON, a:b.txt, what?.txt and 1 more.";
        // A name whose end is blank is quoted, so the blank can be seen.
        QTest::newRow("NTFS names, one ending in a space")
            << FuseDrive::Format::Ntfs << BackupMode::incremental
            << QStringList { "a:b.txt", "trail ", "what?.txt", "sub/x<y>.txt" } << false
            << "The drive refuses 4 names, so these were not copied: a:b.txt, “trail ”, what?.txt and 1 "
               "more.";
        QTest::newRow("NTFS one name, incremental")
            << FuseDrive::Format::Ntfs << BackupMode::incremental << QStringList { "sub/aux" } << false
            << "The drive refuses the name sub/aux, so it was not copied.";
    }
    void refusedItems()
    {
        QFETCH(FuseDrive::Format, format);
        QFETCH(BackupMode, mode);
        QFETCH(QStringList, refusedFiles);
        QFETCH(bool, withLink);
        QFETCH(QString, summary);
        Harness h;
        const FuseDrive drive(format, h.files.mkdir(mountPoint));
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", local(backup), mode);
        h.files.write("sources/Docs/sub/kept.txt", "kept");
        for (const QString& name : refusedFiles)
            h.files.write("sources/Docs/" + name, "refused");
        if (withLink)
            QVERIFY(QFile::link("a.txt", h.files.filePath("sources/Docs/link")));

        BackupRunRecord first;
        QVERIFY(run(h, job, 1, first));
        QCOMPARE(first.result, RunResult::success);
        QCOMPARE(summaryOf(first).value_or(QString()), summary);
        QCOMPARE(first.filesCopied, 3); // a.txt, b.txt, sub/kept.txt
        const QString folder = writtenFolder(h, mode);
        QCOMPARE(read(folder + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(read(folder + "/sub/kept.txt"), QByteArray("kept"));
        if (mode == BackupMode::versioned)
            QCOMPARE(snapshotsIn(h).size(), 1);

        BackupRunRecord second;
        QVERIFY(run(h, job, 2, second));
        QCOMPARE(second.result, RunResult::success);
        // Without hard links, each snapshot on exFAT is a full copy, and its row counts what it wrote.
        const bool fullCopy = mode == BackupMode::versioned && format == FuseDrive::Format::ExFat;
        QCOMPARE(second.filesCopied, fullCopy ? first.filesCopied : 0);
        QCOMPARE(summaryOf(second).value_or(QString()), summary);
        if (mode == BackupMode::versioned)
            QCOMPARE(snapshotsIn(h).size(), 2);
    }

    // Only the drive's refusals make a run whose rsync reported failures a success: a link refused beside a
    // file that does not fit fails the run, and its snapshot is discarded as unfinished.
    void refusalBesideAFailureStillFails()
    {
        Harness h;
        const FuseDrive drive(FuseDrive::Format::ExFat, h.files.mkdir(mountPoint), 32 * 1024 * 1024);
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", local(backup), BackupMode::versioned);
        QVERIFY(QFile::link("a.txt", h.files.filePath("sources/Docs/link")));
        h.files.write("sources/Docs/big.bin", QByteArray(40 * 1024 * 1024, 'b'));

        BackupRunRecord row;
        QVERIFY(run(h, job, 1, row));
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(snapshotsIn(h), QStringList {});
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads and children see the test's mounts.
    mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_CarriedDriveNames test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CarriedDriveNames.moc"

#include "engine/restore/RestoreRequest.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FileMode.h"
#include "support/FuseDrive.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace mv;
using Harness = mv::test::CoordinatorHarness;
using mv::test::FuseDrive;

namespace {

// What a row's destination lies on.
enum class Ground { exFat, ntfs, tmpfs, folder };

// The folder "drive" of the harness, mounted as the row says: an exFAT or NTFS drive through FUSE as a
// desktop mounts it, a tmpfs, or left a folder of the machine's own disk. Unmounted when destroyed.
class DriveUnderTest {
public:
    DriveUnderTest(Harness& h, Ground ground, qint64 size = 64 * 1024 * 1024)
        : m_path(h.files.mkdir("drive"))
    {
        if (ground == Ground::exFat || ground == Ground::ntfs) {
            m_fuse = std::make_unique<FuseDrive>(
                ground == Ground::exFat ? FuseDrive::Format::ExFat : FuseDrive::Format::Ntfs, m_path, size);
            m_skipReason = m_fuse->skipReason();
        } else if (ground == Ground::tmpfs) {
            if (mv::test::inPrivateMountNamespace())
                m_tmpfs.emplace(mv::test::Mount::tmpfs(m_path, QStringLiteral("size=%1").arg(size)));
            else
                m_skipReason = QStringLiteral("mounting a tmpfs needs a private mount namespace (root)");
        }
    }

    // Empty when the drive is there; otherwise why not, for QSKIP.
    const QString& skipReason() const { return m_skipReason; }
    QString filePath(const QString& relative) const { return m_path + u'/' + relative; }
    qint64 freeBytes() const
    {
        struct statvfs usage { };
        if (::statvfs(QFile::encodeName(m_path).constData(), &usage) != 0)
            return -1;
        return qint64(usage.f_bavail) * qint64(usage.f_frsize);
    }

private:
    QString m_path;
    std::unique_ptr<FuseDrive> m_fuse;
    std::optional<mv::test::Mount> m_tmpfs;
    QString m_skipReason;
};

// The job as the store holds it now: what the runs before wrote into its destination (its last success)
// reaches the next one, as it does when the program queues a run.
BackupJob stored(const Harness& h, const BackupJob& job)
{
    return *h.store.job(job.id);
}

// Runs the job a minute after whatever ran before, so that its row is the newest, and answers how it ended;
// a run that failed says why in the test's output.
RunResult runOnce(Harness& h, const BackupJob& job)
{
    h.clock.advance(std::chrono::minutes(1));
    const int before = h.recorded;
    h.enqueue(stored(h, job));
    if (!QTest::qWaitFor([&] { return h.recorded == before + 1; }, int(mv::test::integrationTimeout.count())))
        return RunResult::running;
    const BackupRunRecord row = h.rows().front();
    if (row.result != RunResult::success)
        qInfo("%s: %s", qPrintable(job.name), qPrintable(row.errorSummary.value_or(QStringLiteral("none"))));
    return row.result;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(69);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

// The modes the person's new files and folders get: 0666 and 0777 less the umask.
mode_t umaskNow()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

ino_t inode(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

Q_DECLARE_METATYPE(Ground)

// Backups onto the drives people carry, formatted for other systems: what their file systems cannot keep
// is said, never handed to others on restore, and never leaves the drive full or the snapshots uncounted.
class tst_CarriedDrives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo("/usr/bin/rsync").isExecutable());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        mv::test::enterPrivateMountNamespace();
    }

    // The first run that succeeds onto such a drive says what it cannot keep; later runs say it no more,
    // and a drive of this machine's own kind says nothing.
    void firstSummarySaysWhatTheDriveCannotKeep_data()
    {
        QTest::addColumn<Ground>("ground");
        QTest::addColumn<QString>("note");
        QTest::newRow("exFAT")
            << Ground::exFat
            << "This drive is formatted exFAT, which keeps no permissions, owners, links or "
               "extended attributes: anyone who has the drive can read every file, links "
               "are not stored and each snapshot is a full copy. Restored files get your "
               "usual permissions.";
        QTest::newRow("NTFS") << Ground::ntfs
                              << "This drive is formatted NTFS, which keeps no permissions or owners: anyone "
                                 "who has the drive can read every file. Restored files get your usual "
                                 "permissions.";
        QTest::newRow("folder of this machine") << Ground::folder << QString();
    }
    void firstSummarySaysWhatTheDriveCannotKeep()
    {
        QFETCH(Ground, ground);
        QFETCH(QString, note);
        Harness h;
        const DriveUnderTest drive(h, ground);
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", mv::test::local("drive/backup"));

        QCOMPARE(runOnce(h, job), RunResult::success);
        QCOMPARE(h.rows().front().errorSummary.value_or(QString()), note);
        QCOMPARE(h.message(Harness::key(job)), note.isEmpty() ? QStringLiteral("Backup complete") : note);

        h.files.write("sources/Docs/c.txt", "gamma");
        QCOMPARE(runOnce(h, job), RunResult::success);
        QCOMPARE(h.rows().front().errorSummary, std::nullopt);
        QCOMPARE(h.rows().front().filesCopied, 1);
    }

    // A file kept private on the source comes back no more open than the person's new files: the drive's
    // fixed modes are no one's choice, and a file already at the target keeps its own. From a folder of
    // this machine's own kind the modes come back as they were.
    void restoreGivesNoMorePermissionThanNewFiles_data()
    {
        QTest::addColumn<Ground>("ground");
        QTest::newRow("exFAT") << Ground::exFat;
        QTest::newRow("NTFS") << Ground::ntfs;
        QTest::newRow("folder of this machine") << Ground::folder;
    }
    void restoreGivesNoMorePermissionThanNewFiles()
    {
        QFETCH(Ground, ground);
        Harness h;
        const DriveUnderTest drive(h, ground);
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", mv::test::local("drive/backup"));
        const QString source = job.source.path;
        QVERIFY(QFile::setPermissions(
            h.files.write("sources/Docs/private.txt", "mine"), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QDir().mkpath(source + "/keys"));
        QVERIFY(
            QFile::setPermissions(source + "/keys", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        h.files.write("sources/Docs/keys/id", "secret");
        QCOMPARE(runOnce(h, job), RunResult::success);

        // Restored into a folder of the person's choice, where one of the files already is.
        h.files.write("restored/Docs/b.txt", "older beta");
        QVERIFY(QFile::setPermissions(
            h.files.filePath("restored/Docs/b.txt"), QFile::ReadOwner | QFile::WriteOwner));
        RestoreRequest request;
        request.jobID = job.id;
        request.destinationID = job.destinations.first().id;
        request.rootPath = drive.filePath("backup");
        request.items = { request.rootPath };
        request.useOriginalLocations = false;
        request.targetBase = h.files.filePath("restored");
        request.overwriteExisting = true;
        request.jobName = job.name;
        request.sourcePath = source;
        request.destinationName = job.destinations.first().name;
        const int before = h.recorded;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, before + 1);
        QCOMPARE(h.rows().front().result, RunResult::success);

        const QString restored = h.files.filePath("restored/Docs");
        QCOMPARE(mv::test::TempDir::read(restored + "/private.txt"), QByteArray("mine"));
        QCOMPARE(mv::test::TempDir::read(restored + "/b.txt"), QByteArray("beta"));
        if (ground == Ground::folder) {
            QCOMPARE(
                mv::test::permissionBits(restored + "/b.txt"), mv::test::permissionBits(source + "/b.txt"));
            QCOMPARE(mv::test::permissionBits(restored + "/private.txt"), 0600);
            QCOMPARE(mv::test::permissionBits(restored + "/keys"), 0700);
        } else {
            QCOMPARE(mv::test::permissionBits(restored + "/b.txt"), 0600);
            const mode_t mask = umaskNow();
            QCOMPARE(mv::test::permissionBits(restored + "/private.txt"), int(0666 & ~mask));
            QCOMPARE(mv::test::permissionBits(restored + "/a.txt"), int(0666 & ~mask));
            QCOMPARE(mv::test::permissionBits(restored + "/keys/id"), int(0666 & ~mask));
            QCOMPARE(mv::test::permissionBits(restored + "/keys"), int(0777 & ~mask));
        }
    }

    // A file that can never fit fails its run for want of space; what rsync kept of it would fill the drive
    // for every later run of any job there, so it is removed, and the next job onto the drive runs.
    void partialOfACopyThatCannotFitIsRemoved_data()
    {
        QTest::addColumn<Ground>("ground");
        QTest::newRow("exFAT") << Ground::exFat;
        QTest::newRow("NTFS") << Ground::ntfs;
        QTest::newRow("tmpfs") << Ground::tmpfs;
    }
    void partialOfACopyThatCannotFitIsRemoved()
    {
        QFETCH(Ground, ground);
        Harness h;
        constexpr qint64 driveSize = 24 * 1024 * 1024;
        const DriveUnderTest drive(h, ground, driveSize);
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob big = h.addJob("Videos", mv::test::local("drive/videos"));
        h.files.write("sources/Videos/film.mkv", randomBytes(2 * driveSize));
        const BackupJob small = h.addJob("Docs", mv::test::local("drive/docs"));

        QCOMPARE(runOnce(h, big), RunResult::failed);
        QVERIFY2(
            h.rows().front().errorSummary.value_or(QString()).contains("does not fit at the destination"),
            qPrintable(h.rows().front().errorSummary.value_or("none")));
        QVERIFY(!QFileInfo::exists(drive.filePath("videos/.rsync-partial")));
        QVERIFY2(drive.freeBytes() > driveSize / 2, qPrintable(QString::number(drive.freeBytes())));

        QCOMPARE(runOnce(h, small), RunResult::success);
        QCOMPARE(mv::test::TempDir::read(drive.filePath("docs/a.txt")), QByteArray("alpha"));
    }

    // A versioned snapshot onto a drive that can link links what did not change, though its fixed modes
    // never match the source's; onto one that cannot, each snapshot is a full copy, and its row counts the
    // files and bytes it wrote.
    void versionedSnapshotsAreLinkedOrCounted_data()
    {
        QTest::addColumn<Ground>("ground");
        QTest::addColumn<bool>("linked");
        QTest::newRow("NTFS links") << Ground::ntfs << true;
        QTest::newRow("exFAT copies") << Ground::exFat << false;
    }
    void versionedSnapshotsAreLinkedOrCounted()
    {
        QFETCH(Ground, ground);
        QFETCH(bool, linked);
        Harness h;
        const DriveUnderTest drive(h, ground);
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", mv::test::local("drive/versions"), BackupMode::versioned);
        constexpr int extraFiles = 20;
        constexpr qint64 fileSize = 4096;
        for (int i = 0; i < extraFiles; ++i)
            h.files.write(
                QStringLiteral("sources/Docs/notes/%1.txt").arg(i), QByteArray(fileSize, char('a' + i)));
        const int files = extraFiles + 2; // and a.txt, b.txt

        QCOMPARE(runOnce(h, job), RunResult::success);
        QCOMPARE(runOnce(h, job), RunResult::success);

        const QStringList snapshots
            = QDir(drive.filePath("versions"))
                  .entryList({ "20*" }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(snapshots.size(), 2);
        const QString first = drive.filePath("versions/" + snapshots[0]);
        const QString second = drive.filePath("versions/" + snapshots[1]);
        QCOMPARE(mv::test::TempDir::read(second + "/notes/7.txt"), QByteArray(fileSize, 'h'));
        const BackupRunRecord row = h.rows().front();
        if (linked) {
            for (const QString& name : { QStringLiteral("a.txt"), QStringLiteral("notes/7.txt") })
                QCOMPARE(inode(second + u'/' + name), inode(first + u'/' + name));
            QCOMPARE(row.filesCopied, 0);
        } else {
            QCOMPARE(row.filesCopied, files);
            QVERIFY2(row.bytesTransferred >= extraFiles * fileSize,
                qPrintable(QString::number(row.bytesTransferred)));
        }
    }

    // A drive pulled out while a versioned run writes to it (its driver gone): the snapshot the run began
    // cannot be removed, and the summary says so and that the next backup removes it, never that it was
    // removed. Plugged back, the snapshot and its note are there, and the next run removes them.
    void aSnapshotOnADrivePulledOutIsLeftForTheNextRun()
    {
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 0; });
        FuseDrive drive(FuseDrive::Format::ExFat, h.files.mkdir("drive"));
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        const BackupJob job = h.addJob("Docs", mv::test::local("drive/versions"), BackupMode::versioned);
        QCOMPARE(runOnce(h, job), RunResult::success);
        const QString versions = drive.path() + "/versions";
        const QStringList earlier = QDir(versions).entryList({ "20*" }, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(earlier.size(), 1);

        // The snapshot is begun before rsync starts; the drive goes while the run is under way.
        h.rsync.setBehaviour("versions",
            mv::test::ScriptedRsync::markReached("started") + "\n"
                + mv::test::ScriptedRsync::holdUntilReleased());
        h.clock.advance(std::chrono::minutes(1));
        h.enqueue(stored(h, job));
        MV_TRY_VERIFY(h.rsync.hasReached("versions", "started"));
        const QStringList begun = QDir(versions).entryList({ "20*" }, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(begun.size(), 2);
        const QString unfinished = begun.last();
        const QString pulled = drive.pullOut();
        QVERIFY2(pulled.isEmpty(), qPrintable(pulled));
        h.rsync.release("versions");
        MV_TRY_COMPARE(h.recorded, 2);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const QString said = row.errorSummary.value_or(QString());
        QVERIFY2(!said.contains("was removed"), qPrintable(said));
        QVERIFY2(said.endsWith("The unfinished snapshot " + versions + '/' + unfinished
                     + " could not be removed: the destination cannot be reached (Transport endpoint is not "
                       "connected). The next backup tries again to remove it first; the earlier snapshots "
                       "are unchanged."),
            qPrintable(said));

        const QString plugged = drive.plugBack();
        QVERIFY2(plugged.isEmpty(), qPrintable(plugged));
        QVERIFY(QFileInfo(versions + '/' + unfinished).isDir());
        QVERIFY(QFileInfo::exists(versions + "/.marrowVale-unfinished-" + unfinished));

        h.rsync.setBehaviour("versions", QString());
        QCOMPARE(runOnce(h, job), RunResult::success);
        QVERIFY(!QFileInfo::exists(versions + '/' + unfinished));
        QVERIFY(!QFileInfo::exists(versions + "/.marrowVale-unfinished-" + unfinished));
        QCOMPARE(QDir(versions).entryList({ "20*" }, QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tst_CarriedDrives test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CarriedDrives.moc"

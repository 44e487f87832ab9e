#include "engine/place/SSHCommand.h"
#include "engine/plan/PreflightService.h"
#include "engine/rsync/RsyncProcessController.h"
#include "model/KeychainService.h"
#include "model/VolumeInspector.h"
#include "platform/Bookmark.h"
#include "support/BuiltPrograms.h"
#include "support/ExecutableScript.h"
#include "support/FailureText.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/SshServer.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <qcoro/qcorotask.h>

// Lets `QFETCH` and `addColumn` carry an optional mode, which the empty-source rows use for the
// destination's override.
Q_DECLARE_METATYPE(std::optional<mv::BackupMode>)

using namespace mv;
using namespace std::chrono_literals;

namespace {

using CheckResult = std::expected<RunPlan, PreflightFailure>;

// One fixed instant is passed to every `create` and `check`, so anything the plan derives from the
// time is the same on every run.
const QDateTime checkTime(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

CheckResult check(
    const BackupJob& job, const BackupDestination& destination, const AppSettings& settings = {})
{
    // Blocks until the coroutine finishes, so each test reads the check's result as a plain value.
    return QCoro::waitFor(PreflightService::check(job, destination, settings, checkTime));
}

const QString passed = QStringLiteral("passed");

QString outcome(const CheckResult& result)
{
    // Success and failure fold into one string, so a single `QCOMPARE` checks whether the check
    // passed and, on a refusal, all of its fields, and a mismatch prints both sides in full.
    return result ? passed : test::describe(result.error());
}

QString refusal(const QString& title, const QString& message, const std::optional<QString>& recovery,
    bool isTemporary, const QString& symbol)
{
    // The expected refusal goes through the same `describe` as the actual one, so the two strings
    // differ only where a field differs.
    return test::describe(PreflightFailure(title, message, recovery, isTemporary, symbol));
}

QString mirrorRefusal()
{
    // Built once because both the ordered local checks and the empty-source rows expect exactly
    // this refusal for a mirror.
    return refusal("Mirror stopped: nothing would be copied",
        "The source has no items after exclusions. Mirror would delete every file at the destination.",
        "Nothing was changed. Check that the source drive is mounted, then review the exclusion rules.",
        false, "shield.lefthalf.filled");
}

// Every file and folder under `path`, hidden ones included, relative to it.
QStringList contents(const QString& path)
{
    // `Hidden` and `System` keep dot files, links and special files in the listing, so an empty
    // list really means nothing at all was left behind.
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(path.size() + 1);
    // Sorted so that comparisons do not depend on the order the directory yields its entries in.
    found.sort();
    return found;
}

QString identity(const QString& path)
{
    const std::optional<VolumeInfo> volume = VolumeInspector::volume(path);
    // A missing volume here means the test's own mount failed, so the whole run stops rather than
    // comparing against an empty identity.
    if (!volume)
        qFatal("no volume at %s", qPrintable(path));
    return volume->identity;
}

BackupJob jobWithSource(const QString& source)
{
    // Only the name and the source path are set, and every test adjusts the rest itself.
    BackupJob job = BackupJob::create(checkTime);
    job.name = QStringLiteral("Documents");
    job.source.path = source;
    return job;
}

} // namespace

class TestPreflightService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::useBuiltAskpass(); }

    // One job with every problem at once; each repair uncovers the next check, so the failures arrive in
    // the order the checks run, and none of them leaves anything behind.
    void localChecksRefuseInOrderAndWriteNothing()
    {
        // Every step below mounts a tmpfs or bind-mounts over a system path, which only works in
        // the private namespace.
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempDir root;
        const test::TempDir tools;
        const QString source = root.filePath(QStringLiteral("source"));
        BackupJob job = jobWithSource(source);
        BackupDestination destination = BackupDestination::create(checkTime);
        destination.name = QStringLiteral("Archive");
        destination.modeOverride = BackupMode::mirror;
        AppSettings settings;

        // No folder exists at the source path yet, so the first check to run, the one for the
        // source, refuses first.
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Source unavailable", "The source folder is not available.",
                "Reconnect the drive or choose another folder.", true, "folder.badge.questionmark"));

        // Another drive now sits where the source's drive was.
        root.mkdir(QStringLiteral("source"));
        // Mounting, recording the identity, unmounting and mounting a fresh tmpfs leaves the same
        // path on a volume with a different identity. The optional lets the old mount go before
        // the new one takes its place.
        std::optional<test::Mount> sourceDrive(test::Mount::tmpfs(source));
        job.source.volumeIdentity = identity(source);
        sourceDrive.reset();
        sourceDrive.emplace(test::Mount::tmpfs(source));
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("The source drive changed", "A different volume is mounted at " + source + ".",
                "Reconnect the original drive. Nothing was read or written.", true,
                "externaldrive.badge.exclamationmark"));
        // The source drive check refused before anything was read or written at the source.
        QCOMPARE(contents(source), QStringList());

        job.source.volumeIdentity = identity(source);
        // `cache.tmp` is excluded by this rule, and `.DS_Store` is expected to be excluded with no
        // rule of the job's. That leaves nothing to copy, so the mirror refuses.
        job.options.customExclusions = { QStringLiteral("*.tmp") };
        root.write(QStringLiteral("source/.DS_Store"), "x");
        root.write(QStringLiteral("source/cache.tmp"), "x");
        QCOMPARE(outcome(check(job, destination, settings)), mirrorRefusal());

        root.write(QStringLiteral("source/notes.txt"), "kept");
        const QString notExecutable = tools.write(QStringLiteral("not-rsync"), "");
        // Bind-mounting an empty, non-executable file over the system rsync path hides it, but
        // only inside this namespace, so the default lookup finds nothing usable.
        const test::Mount hiddenRsync = test::Mount::bind(notExecutable, QStringLiteral("/usr/bin/rsync"));
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("rsync not found", "Marrowvale needs rsync 3 to run a backup.",
                "Install it with your package manager, or choose an executable in Settings → Advanced.",
                false, "terminal"));

        // The script runs and exits 0 but prints no version, which the check reports as an rsync
        // that did not respond.
        settings.rsyncPath = test::executableScript(tools, QStringLiteral("silent"), "exit 0");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("rsync did not respond", settings.rsyncPath + " could not be started.",
                "Choose a working rsync in Settings → Advanced.", false, "terminal"));

        // Version 3.0.9 is below the 3.1 the check requires.
        settings.rsyncPath = test::executableScript(
            tools, QStringLiteral("old"), "echo 'rsync  version 3.0.9  protocol version 30'");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("This rsync is too old",
                settings.rsyncPath
                    + " reports version 3.0.9. Marrowvale needs rsync 3.1 or later for live progress.",
                "Install a current rsync with your package manager, or choose another executable in "
                "Settings → Advanced.",
                false, "terminal"));

        settings.rsyncPath = test::executableScript(
            tools, QStringLiteral("current"), "echo 'rsync  version 3.1.0  protocol version 31'");
        // A path of only spaces counts as no destination at all.
        destination.path = QStringLiteral("  ");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination not set", "Choose a destination folder for Archive.", std::nullopt, false,
                "externaldrive"));

        // A different drive is mounted where the destination's drive was.
        const QString volume = root.mkdir(QStringLiteral("volume"));
        // The same unmount-and-remount step as for the source gives the destination path a volume
        // whose identity differs from the one recorded.
        std::optional<test::Mount> destinationDrive(test::Mount::tmpfs(volume));
        destination.volumeIdentity = identity(volume);
        destination.volumeName = QStringLiteral("Archive disk");
        destinationDrive.reset();
        destinationDrive.emplace(test::Mount::tmpfs(volume));
        destination.path = volume + QStringLiteral("/backup");
        // The message names the expected volume by its stored name, and the mounted one by the
        // name the inspector gives it, here `volume`, the same as its mount folder.
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("A different volume is mounted",
                "Archive expects Archive disk. The mounted volume is volume.",
                "Nothing was written. Reconnect the right drive or share.", true,
                "externaldrive.badge.xmark"));
        // With no stored volume name, the message falls back to "the original volume".
        destination.volumeName.reset();
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("A different volume is mounted",
                "Archive expects the original volume. The mounted volume is volume.",
                "Nothing was written. Reconnect the right drive or share.", true,
                "externaldrive.badge.xmark"));

        destination.volumeIdentity = identity(volume);
        // The identity now matches, so the next check to run, the one for read-only volumes, is
        // the one that refuses.
        destinationDrive->remountReadOnly();
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination is read only",
                "The volume at " + destination.path + " is mounted read only.", std::nullopt, true,
                "lock.fill"));
        QCOMPARE(contents(volume), QStringList());

        // 10 MiB free passes; one page less does not.
        const QString small = root.mkdir(QStringLiteral("small"));
        // The tmpfs is limited to 10 MiB, or 10485760 bytes.
        const test::Mount smallDrive = test::Mount::tmpfs(small, QStringLiteral("size=10485760"));
        destination.volumeIdentity = identity(small);
        destination.path = small + QStringLiteral("/backup");
        // The one-byte filler takes a whole page, so 10485760 − 4096 = 10481664 bytes are free.
        // That is shown as 10.5 MB and falls short of the limit, while the exact 10 MiB passes at
        // the end of the test.
        root.write(QStringLiteral("small/filler"), "x");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination is nearly full", "Only 10.5 MB is free at " + destination.path + ".",
                "Free some space or choose another destination. Nothing was written.", true,
                "externaldrive.badge.exclamationmark"));
        QCOMPARE(contents(small), QStringList({ "filler" }));

        QFile::remove(small + QStringLiteral("/filler"));
        // With the filler gone, the free space is exactly the size limit, which is the amount the
        // final check accepts.
        QCOMPARE(VolumeInspector::volume(small)->availableBytes, std::optional<qint64>(10485760));
        // Its drive is there: the folder above the destination is what is missing, not the drive.
        destination.path = small + QStringLiteral("/never-made/backup");
        // The drive is mounted but the parent folder is not there, so the check refuses without
        // creating it. It would create only the last path component, as the final passing check
        // shows.
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination folder is missing",
                "The folder " + small + "/never-made does not exist, although its drive is connected.",
                "Create it, or choose the destination folder again. Marrowvale did not create it.", false,
                "folder.badge.questionmark"));
        QCOMPARE(contents(small), QStringList());
        // Without the drive, the folder it was mounted on stands in its place.
        const std::optional<QString> smallIdentity = std::exchange(destination.volumeIdentity, std::nullopt);
        destination.path = root.filePath(QStringLiteral("unmounted/backup"));
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination offline", "Archive is not available at " + destination.path + ".",
                "Reconnect the drive or share. Marrowvale did not create a replacement folder.", true,
                "externaldrive.badge.xmark"));
        destination.volumeIdentity = smallIdentity;

        // A volume with no inode left refuses the new folder.
        const QString crowded = root.mkdir(QStringLiteral("crowded"));
        // With `nr_inodes=1`, the mount's root folder uses the only inode, so creating the
        // destination folder fails with the system's "No space left on device" error, passed on as
        // written.
        const test::Mount crowdedDrive = test::Mount::tmpfs(crowded, QStringLiteral("nr_inodes=1"));
        destination.volumeIdentity = identity(crowded);
        destination.path = crowded + QStringLiteral("/backup");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination cannot be created",
                "The folder “" + destination.path + "” could not be created: No space left on device.",
                std::nullopt, false, "folder.badge.xmark"));

        destination.volumeIdentity.reset();
        // The destination is a regular file. The write probe inside it then fails with "Not a
        // directory", and the recovery names the path itself.
        destination.path = root.write(QStringLiteral("a file"), "not a folder");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("Destination is not writable",
                "The file “" + destination.path
                    + "/.marrowVale-write-test” could not be written: Not a "
                      "directory.",
                "Choose another folder, or change permissions for " + destination.path
                    + " in your file manager.",
                false, "lock"));

        destination.volumeIdentity.reset();
        // The destination lies inside the source, so the overlap check refuses even though every
        // earlier check passes.
        destination.path = source + QStringLiteral("/backup");
        QCOMPARE(outcome(check(job, destination, settings)),
            refusal("This backup cannot run", "The source and destination overlap.",
                "Keep the backup destination outside the source folder, and the source outside the "
                "destination.",
                false, "exclamationmark.triangle.fill"));
        // Only the test's own files are there: the refused check made no backup folder inside the
        // source.
        QCOMPARE(contents(source), QStringList({ ".DS_Store", "cache.tmp", "notes.txt" }));

        destination.volumeIdentity = identity(small);
        destination.path = small + QStringLiteral("/backup");
        // Every earlier problem has now been repaired, and the 10 MiB volume with exactly 10 MiB
        // free passes.
        const CheckResult plan = check(job, destination, settings);
        QCOMPARE(outcome(plan), passed);
        QCOMPARE(plan->executable, settings.rsyncPath);
        QCOMPARE(plan->targetPath, destination.path);
        // The plan made the folder; the partial folder comes with the transfer, not with the checks.
        QCOMPARE(contents(small), QStringList({ "backup" }));
        // A local destination gets no askpass destination variable, unlike the SSH plans below.
        QVERIFY(
            !plan->environment.contains(QString::fromLatin1(KeychainService::askpassDestinationVariable)));
    }

    // A folder reached under another path (a bind mount, a share mounted twice) is the folder it is: a
    // destination that is the source, lies in it or holds it, or lies in the support folder, is refused
    // under any path, before anything is made there.
    void foldersAreComparedThemselves_data()
    {
        // What <root>/view shows: a folder of <root>, or the support folder.
        QTest::addColumn<QString>("shown");
        // When the message is empty, the row expects the check to pass, and the recovery is not
        // used.
        QTest::addColumn<QString>("destination"); // relative to <root>/view
        QTest::addColumn<QString>("message"); // empty: the check passes
        QTest::addColumn<QString>("recovery"); // "<support>" stands for the support folder

        const QString overlap = QStringLiteral("The source and destination overlap.");
        const QString apart = QStringLiteral(
            "Keep the backup destination outside the source folder, and the source outside the destination.");
        // A destination of `.` under a bound source is the source itself, which has its own
        // message rather than the overlap one.
        QTest::newRow("the source") << "source"
                                    << "."
                                    << "The source and destination are the same folder."
                                    << "Choose a folder outside the source.";
        QTest::newRow("a new folder in the source") << "source"
                                                    << "backup" << overlap << apart;
        QTest::newRow("a folder in the source") << "source"
                                                << "inner" << overlap << apart;
        // Binding the root makes the view the folder that holds the source.
        QTest::newRow("a folder holding the source") << "."
                                                     << "." << overlap << apart;
        QTest::newRow("the support folder's logs")
            << "support"
            << "Logs/backup"
            << "The destination is inside Marrowvale's own folder."
            << "Choose a folder outside <support>: Marrowvale deletes old files there.";
        // The demo's backups are its own, and nothing prunes them.
        QTest::newRow("the demo's backups") << "support"
                                            << "Demo/Backups/Documents" << QString() << QString();
        // An ordinary folder reached through a bind mount passes.
        QTest::newRow("another folder") << "archive"
                                        << "backup" << QString() << QString();
    }

    void foldersAreComparedThemselves()
    {
        QFETCH(QString, shown);
        QFETCH(QString, destination);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempSupportDir support;
        QVERIFY(QDir().mkpath(support.filePath(QStringLiteral("Logs"))));
        QVERIFY(QDir().mkpath(support.filePath(QStringLiteral("Demo/Backups"))));
        const test::TempDir root;
        // The write creates `<root>/source/inner/notes.txt`. Cutting its last two components gives
        // `<root>/source`, so the source holds one folder with one file.
        const QString source
            = root.write(QStringLiteral("source/inner/notes.txt"), "kept").section(u'/', 0, -3);
        root.mkdir(QStringLiteral("archive"));
        const QString view = root.mkdir(QStringLiteral("view"));
        // The view shows either the support folder or one under the root. A destination under the
        // view is therefore the same folder as a destination under its real path.
        const test::Mount bound = test::Mount::bind(
            shown == "support" ? support.path() : QDir(root.path()).filePath(shown), view);
        BackupDestination target = BackupDestination::create(checkTime);
        target.name = QStringLiteral("Archive");
        // `cleanPath` turns `<view>/.` into `<view>` itself for the rows that aim at the bound
        // folder.
        target.path = QDir::cleanPath(view + u'/' + destination);
        // Taken before the check so the refused rows can show that nothing was added in either
        // tree.
        const QStringList before = contents(root.path()) + contents(support.path());

        const CheckResult plan = check(jobWithSource(source), target);
        if (message.isEmpty()) {
            QCOMPARE(outcome(plan), passed);
            return;
        }
        QCOMPARE(outcome(plan),
            refusal("This backup cannot run", message, recovery.replace("<support>", support.path()), false,
                "exclamationmark.triangle.fill"));
        QCOMPARE(contents(root.path()) + contents(support.path()), before);
    }

    void aFullVolumeIsNearlyFull()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempDir root;
        root.write(QStringLiteral("source/notes.txt"), "kept");
        const QString full = root.mkdir(QStringLiteral("full"));
        // A one-page tmpfs, which the filler below uses up completely.
        const test::Mount drive = test::Mount::tmpfs(full, QStringLiteral("size=4096"));
        root.write(QStringLiteral("full/filler"), "x");
        BackupDestination destination = BackupDestination::create(checkTime);
        destination.path = full + QStringLiteral("/backup");
        QCOMPARE(outcome(check(jobWithSource(root.filePath(QStringLiteral("source"))), destination)),
            refusal("Destination is nearly full", "No space is left at " + destination.path + ".",
                "Free some space or choose another destination. Nothing was written.", true,
                "externaldrive.badge.exclamationmark"));
        // Only the filler is there, so the backup folder was not created.
        QCOMPARE(contents(full), QStringList({ "filler" }));
    }

    void aVolumeWithoutASizeIsNotFull()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempDir root;
        root.write(QStringLiteral("source/notes.txt"), "kept");
        // An unlimited tmpfs reports no blocks at all, like some FUSE and network file systems.
        const QString unlimited = root.mkdir(QStringLiteral("unlimited"));
        // `size=0` makes a tmpfs with no limit, so it reports no block counts. The check must
        // treat that as unknown space, not as zero.
        const test::Mount drive = test::Mount::tmpfs(unlimited, QStringLiteral("size=0"));
        BackupDestination destination = BackupDestination::create(checkTime);
        destination.path = unlimited + QStringLiteral("/backup");
        QCOMPARE(outcome(check(jobWithSource(root.filePath(QStringLiteral("source"))), destination)), passed);
        // The folder the plan needs was created, so every check passed, including the one for disk
        // space.
        QCOMPARE(contents(unlimited), QStringList({ "backup" }));
    }

    // A source with nothing left after exclusions stops a mirror, which would delete the backup, and a
    // versioned run, whose empty snapshot would take a version's place, before anything is written at the
    // destination; an incremental run only adds, and goes on. The destination's mode wins over the job's.
    // Whatever stands at the partial folder's name is left out by every run, so it is nothing to copy.
    void emptySourceCheckFollowsTheEffectiveMode_data()
    {
        QTest::addColumn<BackupMode>("jobMode");
        QTest::addColumn<std::optional<BackupMode>>("override");
        QTest::addColumn<QString>("expected");
        // Empty means nothing stands at that name in the source.
        QTest::addColumn<QString>("partialNamed"); // what the source holds at .rsync-partial: link, file
        const QString versionedRefusal = refusal("Versioned backup stopped: nothing would be copied",
            "The source has no items after exclusions. An empty snapshot would take the place of a version "
            "that holds your files.",
            "Nothing was changed, and every version was kept. Check that the source drive is mounted, then "
            "review the exclusion rules.",
            false, "shield.lefthalf.filled");
        QTest::newRow("mirror") << BackupMode::mirror << std::optional<BackupMode>() << mirrorRefusal()
                                << QString();
        QTest::newRow("mirror by the destination")
            << BackupMode::incremental << std::optional(BackupMode::mirror) << mirrorRefusal() << QString();
        QTest::newRow("versioned") << BackupMode::versioned << std::optional<BackupMode>() << versionedRefusal
                                   << QString();
        QTest::newRow("versioned by the destination")
            << BackupMode::mirror << std::optional(BackupMode::versioned) << versionedRefusal << QString();
        // Here the destination's incremental override beats the job's mirror, and an incremental
        // run goes on with an empty source.
        QTest::newRow("incremental by the destination")
            << BackupMode::mirror << std::optional(BackupMode::incremental) << passed << QString();
        // A link or file at the partial folder's name is left out of every run, so the source
        // still counts as empty.
        QTest::newRow("mirror of a link at the partial folder's name")
            << BackupMode::mirror << std::optional<BackupMode>() << mirrorRefusal() << "link";
        QTest::newRow("versioned of a link at the partial folder's name")
            << BackupMode::versioned << std::optional<BackupMode>() << versionedRefusal << "link";
        QTest::newRow("versioned of a file at the partial folder's name")
            << BackupMode::versioned << std::optional<BackupMode>() << versionedRefusal << "file";
    }
    void emptySourceCheckFollowsTheEffectiveMode()
    {
        QFETCH(BackupMode, jobMode);
        QFETCH(std::optional<BackupMode>, override);
        QFETCH(QString, expected);
        QFETCH(QString, partialNamed);
        const test::TempDir root;
        root.write(QStringLiteral("source/.DS_Store"), "x");
        // The link points at the excluded `.DS_Store`, so following it would still find nothing to
        // copy.
        if (partialNamed == u"link")
            QVERIFY(QFile::link(root.filePath(QStringLiteral("source/.DS_Store")),
                root.filePath(QStringLiteral("source/.rsync-partial"))));
        else if (partialNamed == u"file")
            root.write(QStringLiteral("source/.rsync-partial"), "x");
        BackupJob job = jobWithSource(root.filePath(QStringLiteral("source")));
        job.mode = jobMode;
        BackupDestination destination = BackupDestination::create(checkTime);
        // Created empty by the test, so any entry found after a refusal was written by the check.
        destination.path = root.mkdir(QStringLiteral("backup"));
        destination.modeOverride = override;
        QCOMPARE(outcome(check(job, destination)), expected);
        if (expected != passed)
            QCOMPARE(contents(destination.path), QStringList());
    }

    void bookmarksLeadToTheFoldersTheyRemember()
    {
        const test::TempDir root;
        const QString source = root.mkdir(QStringLiteral("source"));
        root.write(QStringLiteral("source/notes.txt"), "kept");
        const QString target = root.mkdir(QStringLiteral("target"));
        // The stored source path does not exist, so a passing check shows that the source was
        // resolved through its bookmark.
        BackupJob job = jobWithSource(root.filePath(QStringLiteral("moved source")));
        job.source.bookmark = Bookmark::create(source);
        BackupDestination destination = BackupDestination::create(checkTime);
        destination.path = root.filePath(QStringLiteral("moved target"));
        destination.bookmark = Bookmark::create(target);

        CheckResult plan = check(job, destination);
        QCOMPARE(outcome(plan), passed);
        // The plan carries the folders the bookmarks lead to, not the stored paths.
        QCOMPARE(plan->sourcePath, source);
        QCOMPARE(plan->targetPath, target);

        // A bookmark whose folder was replaced leads nowhere: the stored path is used.
        QVERIFY(QDir(root.path()).rename(QStringLiteral("target"), QStringLiteral("old target")));
        root.mkdir(QStringLiteral("target"));
        destination.path = target;
        plan = check(job, destination);
        QCOMPARE(outcome(plan), passed);
        QCOMPARE(plan->sourcePath, source);
        QCOMPARE(plan->targetPath, target);
    }

    // Another folder now at the source's stored path, with a stray file in it (a bare mount point, say): a
    // mirror from it would delete the whole destination, so a mirror refuses; the other modes only add and
    // fall back to the stored path.
    void replacedSourceRefusesOnlyAMirror_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("mirror") << "mirror";
        QTest::newRow("incremental") << "incremental";
        QTest::newRow("versioned") << "versioned";
    }
    void replacedSourceRefusesOnlyAMirror()
    {
        QFETCH(QString, mode);
        const test::TempDir root;
        const QString source = root.mkdir(QStringLiteral("source"));
        root.write(QStringLiteral("source/notes.txt"), "chosen");
        BackupJob job = jobWithSource(source);
        job.mode = *enumFromString<BackupMode>(mode);
        job.source.bookmark = Bookmark::create(source);
        // The chosen folder moves aside, and a different folder with a stray file takes its place
        // at the stored path.
        QVERIFY(QDir(root.path()).rename(QStringLiteral("source"), QStringLiteral("unmounted")));
        root.write(QStringLiteral("source/stray.txt"), "another folder");
        BackupDestination destination = BackupDestination::create(checkTime);
        destination.path = root.filePath(QStringLiteral("backup"));
        root.write(QStringLiteral("backup/notes.txt"), "copied before");

        const CheckResult plan = check(job, destination);
        if (mode != "mirror") {
            QCOMPARE(outcome(plan), passed);
            // Modes that only add run from the stored path, even though the folder there is not
            // the one that was chosen.
            QCOMPARE(plan->sourcePath, source);
            return;
        }
        QCOMPARE(outcome(plan),
            refusal("Source folder changed",
                source
                    + " is not the folder that was chosen for this backup: another folder or drive is there "
                      "now. Mirror would delete files at the destination, so nothing was changed.",
                "Reconnect the drive, or choose the source folder again in the job editor.", true,
                "folder.badge.questionmark"));
        // The mirror refused before touching the destination, so the earlier copy is still the
        // only thing there.
        QCOMPARE(contents(root.filePath(QStringLiteral("backup"))), QStringList({ "notes.txt" }));
    }

    void findsTheNearestExistingAncestor_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("found");
        QTest::newRow("itself") << "a" << true;
        // Three missing components below `a` still lead back to `a`.
        QTest::newRow("missing below") << "a/x/y/z" << true;
        // This row and the next fix the limit: eleven missing components below `a` still resolve
        // to it, and twelve give no ancestor at all.
        QTest::newRow("eleven levels up") << "a/1/2/3/4/5/6/7/8/9/10/11" << true;
        QTest::newRow("twelve levels up") << "a/1/2/3/4/5/6/7/8/9/10/11/12" << false;
    }
    void findsTheNearestExistingAncestor()
    {
        QFETCH(QString, relative);
        QFETCH(bool, found);
        const test::TempDir dir;
        const QString existing = dir.mkdir(QStringLiteral("a"));
        QCOMPARE(PreflightService::nearestExistingAncestor(dir.filePath(relative)),
            found ? std::optional(existing) : std::nullopt);
        // The root has no parent, so it is its own nearest ancestor.
        QCOMPARE(PreflightService::nearestExistingAncestor(QStringLiteral("/")), std::optional<QString>("/"));
    }

    void writeTestLeavesNothing()
    {
        const test::TempDir dir;
        // A plain writable folder passes the probe.
        const std::expected<void, PreflightFailure> written = PreflightService::writeTest(dir.path());
        QVERIFY2(written, qPrintable(written ? QString() : test::describe(written.error())));
        // The probe file is gone afterwards, so the probe cleans up after itself on success.
        QCOMPARE(contents(dir.path()), QStringList());
    }

    // In a folder others may write in, what stands at the probe's name may be anyone's: only a leftover file
    // of this user's is removed, and the probe goes beside anything else, which stays as it was.
    void writeTestRemovesOnlyItsOwnLeftover_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::newRow("a file this user left") << "own file";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("another user's file") << "other's file";
    }
    void writeTestRemovesOnlyItsOwnLeftover()
    {
        QFETCH(QString, standing);
        const test::TempDir dir;
        // The tests use the service's own probe name, so whatever they place there is exactly what
        // the probe will meet.
        const QString name = QString::fromLatin1(PreflightService::writeTestFileName);
        const QString target = dir.write(QStringLiteral("target.txt"), "hers");
        const QString path = dir.filePath(name);
        // A link at the probe's name points at a real file whose content is checked at the end.
        if (standing == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else
            dir.write(name, "left");
        if (standing == QLatin1String("other's file"))
            MV_GIVE_TO_OTHER_USER(path);

        const std::expected<void, PreflightFailure> written = PreflightService::writeTest(dir.path());
        QVERIFY2(written, qPrintable(written ? QString() : test::describe(written.error())));
        if (standing == QLatin1String("own file"))
            QCOMPARE(contents(dir.path()), QStringList { "target.txt" });
        else
            QCOMPARE(contents(dir.path()), (QStringList { name, "target.txt" }));
        // A link at the probe's name is still a link afterwards, so it was neither replaced nor
        // removed.
        QCOMPARE(QFileInfo(path).isSymLink(), standing == QLatin1String("link"));
        // The target's content is unchanged, so the probe never wrote through the link.
        QCOMPARE(test::TempDir::read(target), QByteArray("hers"));
        if (standing == QLatin1String("other's file"))
            QCOMPARE(test::TempDir::read(path), QByteArray("left"));
    }

    // After a transfer the target is looked for again: a versioned run's new snapshot inside the folder the
    // person chose, never through a link another member of a shared folder put at its name, which would make
    // a snapshot that went away pass for one that is there.
    void confirmingTheTargetAfterATransfer_data()
    {
        QTest::addColumn<QString>("snapshot"); // what stands at the snapshot's name; none for a plan without
        QTest::addColumn<bool>("there");
        QTest::newRow("the destination folder") << "none" << true;
        QTest::newRow("a snapshot") << "folder" << true;
        QTest::newRow("a snapshot gone") << "nothing" << false;
        QTest::newRow("a link to a folder at the snapshot's name") << "link" << false;
    }
    void confirmingTheTargetAfterATransfer()
    {
        QFETCH(QString, snapshot);
        QFETCH(bool, there);
        const test::TempDir dir;
        const QString folder = dir.mkdir(QStringLiteral("backup"));
        RunPlan plan;
        plan.destinationName = QStringLiteral("Docs SSD");
        plan.targetPath = folder;
        // For a snapshot plan, the target becomes the snapshot folder inside the destination, and
        // the confirmation checks that folder.
        if (snapshot != QLatin1String("none"))
            plan.snapshotPath = plan.targetPath = folder + QStringLiteral("/2026-12-10_0930");
        if (snapshot == QLatin1String("folder"))
            dir.mkdir(QStringLiteral("backup/2026-12-10_0930"));
        if (snapshot == QLatin1String("link"))
            QVERIFY(QFile::link(dir.mkdir(QStringLiteral("elsewhere")), plan.targetPath));

        const std::expected<void, QString> confirmed
            = QCoro::waitFor(PreflightService::confirmDestination(plan, VolumeLane::shared()));
        if (there)
            QVERIFY2(confirmed, qPrintable(confirmed ? QString() : confirmed.error()));
        else
            QCOMPARE(confirmed ? QString() : confirmed.error(),
                "Docs SSD went away while it was being written, so this backup may be incomplete: "
                    + plan.targetPath + " no longer exists.");
    }

    void sshChecksReachTheServer_data()
    {
        QTest::addColumn<bool>("folderExists");
        // An empty passphrase means the server's default key, with no keyring entry.
        QTest::addColumn<QString>("passphrase"); // of the key, stored in the keyring; none when empty
        QTest::newRow("existing folder") << true << "";
        QTest::newRow("missing folder is created") << false << "";
        QTest::newRow("key with stored passphrase") << true << "open sesame";
    }
    void sshChecksReachTheServer()
    {
        QFETCH(bool, folderExists);
        QFETCH(QString, passphrase);
        const test::TempDir root;
        root.write(QStringLiteral("source/notes.txt"), "kept");
        const QString remote = root.filePath(QStringLiteral("remote"));
        if (folderExists)
            root.mkdir(QStringLiteral("remote"));
        test::SshServer server;
        BackupDestination destination = server.destination(remote);
        // The stored passphrase is deleted however the test ends, so no keyring entry outlives the
        // row.
        const auto forget = qScopeGuard([&] { KeychainService::deletePassphrase(destination.id); });
        if (!passphrase.isEmpty()) {
            destination.identityFile = server.addProtectedKey(passphrase);
            // The passphrase is stored under the destination's id, the same id the plan places in
            // the askpass variable.
            QVERIFY(KeychainService::savePassphrase(passphrase, destination.id));
        }

        const CheckResult plan = check(jobWithSource(root.filePath(QStringLiteral("source"))), destination);
        QCOMPARE(outcome(plan), passed);
        QVERIFY(plan->isSSH);
        QCOMPARE(plan->targetPath, remote);
        // The plan identifies the destination to the askpass program by its id in upper case,
        // without braces.
        QCOMPARE(plan->environment.value(QString::fromLatin1(KeychainService::askpassDestinationVariable)),
            destination.id.toString(QUuid::WithoutBraces).toUpper());
        // The check created the remote folder when it was missing.
        QVERIFY(QFileInfo(remote).isDir());
        // The askpass program started by the run's ssh must reach the keyring over the session bus.
        QCOMPARE(plan->environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
            passphrase.isEmpty() ? QString() : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));

        // The plan runs as it is: rsync's ssh logs in (asking the askpass program when the key needs it).
        RsyncProcessController controller;
        // Runs the plan for real, with every rsync event ignored. Only the exit code and the
        // copied file show that the plan works.
        const RsyncOutcome outcome = QCoro::waitFor(
            controller.run(*plan, root.filePath(QStringLiteral("run.log")), [](const RsyncEvent&) {}));
        QVERIFY2(
            outcome.exitCode == 0, test::TempDir::read(root.filePath(QStringLiteral("run.log"))).constData());
        QCOMPARE(test::TempDir::read(remote + QStringLiteral("/notes.txt")), QByteArray("kept"));
    }

    void sshChecksRefuse()
    {
        const test::TempDir root;
        root.write(QStringLiteral("source/notes.txt"), "kept");
        const BackupJob job = jobWithSource(root.filePath(QStringLiteral("source")));
        // This server's host key is not trusted, so connecting to it must fail.
        const test::SshServer stranger({ .trustHostKey = false, .banner = {} });
        BackupDestination destination = stranger.destination(root.mkdir(QStringLiteral("remote")));
        // Probing directly gives the exact error the refusal is expected to pass on as its
        // message.
        const SSHCommand::ProbeResult probe = QCoro::waitFor(SSHCommand::probe(destination, 20s));
        QCOMPARE(outcome(check(job, destination)),
            refusal("Cannot reach Server", probe.message,
                "Check the host, the SSH key and that the host key is already in known_hosts. Host key "
                "checking is never disabled.",
                true, "network.slash"));

        // The plan refuses an empty remote folder before anything is checked on this computer or the server.
        destination.path.clear();
        QCOMPARE(outcome(check(job, destination)),
            refusal("This backup cannot run", "Enter a folder on the server.", std::nullopt, false,
                "exclamationmark.triangle.fill"));

        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const QString readOnly = root.mkdir(QStringLiteral("read-only"));
        test::Mount drive = test::Mount::tmpfs(readOnly);
        root.mkdir(QStringLiteral("read-only/existing"));
        // `existing` is created before the remount, so it is there but cannot be written to.
        drive.remountReadOnly();
        const test::SshServer server;
        destination = server.destination(readOnly + QStringLiteral("/backup"));
        // When the remote folder cannot be created, the server's own `mkdir` error becomes the
        // message.
        QCOMPARE(outcome(check(job, destination)),
            refusal("Remote folder is not ready",
                "mkdir: cannot create directory '" + destination.path + "': Read-only file system",
                "Create the folder on the server, or choose one that exists.", false,
                "folder.badge.questionmark"));
        // A folder that is there but cannot be written is not made ready by creating it.
        destination.path = readOnly + QStringLiteral("/existing");
        // A folder that exists but cannot be written gets a generic message, since there was
        // nothing to create.
        QCOMPARE(outcome(check(job, destination)),
            refusal("Remote folder is not ready",
                "The folder " + destination.path + " is missing or not writable.",
                "Create the folder on the server, or choose one that exists.", false,
                "folder.badge.questionmark"));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so the checks' worker threads and every child see the test's mounts.
    test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestPreflightService test;
    // Runs every private slot of the test object in order, with the command line's test selection
    // applied.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PreflightService.moc"

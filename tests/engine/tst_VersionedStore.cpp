#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/run/RunPlan.h"
#include "engine/run/WriterIdentity.h"
#include "engine/versions/SnapshotOrder.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/FileSystemError.h"
#include "model/PathValidationError.h"
#include "platform/Subprocess.h"
#include "support/ForcedModesShare.h"
#include "support/ForcedOwnerShare.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/SshServer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv;

namespace {

// A versioned destination whose snapshots share their unchanged files through hard links, as rsync's
// --link-dest leaves them.
struct Destination {
    test::TempDir dir;
    QString root = dir.mkdir(QStringLiteral("backup"));

    explicit Destination(bool marked = true)
    {
        if (marked)
            dir.write(
                QStringLiteral("backup/") + VersionedStore::markerFileName, VersionedStore::markerContent);
    }

    QString snapshot(const QString& name) const
    {
        const QString path = root + u'/' + name;
        QDir().mkpath(path + QStringLiteral("/docs"));
        const QString shared = root + QStringLiteral("/shared.txt");
        if (!QFile::exists(shared))
            dir.write(QStringLiteral("backup/shared.txt"), "kept in every version\n");
        if (::link(QFile::encodeName(shared).constData(),
                QFile::encodeName(path + QStringLiteral("/docs/shared.txt")).constData())
            != 0)
            qFatal("cannot link into %s", qPrintable(path));
        dir.write(QStringLiteral("backup/") + name + QStringLiteral("/own.txt"), name.toUtf8());
        return path;
    }

    QStringList entries() const
    {
        QStringList names
            = QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(QString::fromLatin1(VersionedStore::markerFileName));
        names.removeAll(QStringLiteral("shared.txt"));
        return names;
    }
};

const QStringList fiveNames { QStringLiteral("2026-12-01_0900"), QStringLiteral("2026-12-02_090000"),
    QStringLiteral("2026-12-03_090000"), QStringLiteral("2026-12-04_0900"),
    QStringLiteral("2026-12-05_090000") };

// A store begun here with the snapshots of runs on `days` of December 2026, each finished; answers their
// names, the first finished first.
QStringList finishedSnapshots(const QString& root, const QList<int>& days)
{
    VersionedStore::createMarkerIfMissing(root);
    QStringList names;
    for (const int day : days) {
        names << VersionedStore::makeSnapshot(root, QDateTime(QDate(2026, 12, day), QTime(9, 0), Qt::UTC));
        QFile own(root + u'/' + names.last() + QStringLiteral("/own.txt"));
        if (!own.open(QIODevice::WriteOnly) || own.write(names.last().toUtf8()) < 0)
            qFatal("cannot write into %s", qPrintable(names.last()));
        own.close();
        if (!VersionedStore::finishSnapshot(root + u'/' + names.last()))
            qFatal("cannot finish %s", qPrintable(names.last()));
    }
    return names;
}

// Every entry below `root` with what it is, its owner and, for a file, its content: what a step must leave
// as it found it.
QStringList everythingBelow(const QString& root)
{
    QStringList seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status { };
        ::lstat(QFile::encodeName(path).constData(), &status);
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(path)
                    .arg(status.st_mode, 0, 8)
                    .arg(status.st_uid)
                    .arg(S_ISREG(status.st_mode) ? QString::fromUtf8(test::TempDir::read(path)) : QString());
    }
    seen.sort();
    return seen;
}

// The name of the user the test runs as.
QString thisUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The words of the PathValidationError `step` throws: its message, then what to do.
template <typename Step> QString refusalOf(Step step)
{
    try {
        step();
    } catch (const PathValidationError& error) {
        return error.message + QStringLiteral(" / ") + error.recovery.value_or(QString());
    }
    return QStringLiteral("nothing refused");
}

RunPlan versionedPlan(const QString& snapshotPath, const std::optional<QString>& linkBase)
{
    RunPlan plan;
    plan.mode = BackupMode::versioned;
    plan.snapshotPath = snapshotPath;
    plan.targetPath = snapshotPath;
    plan.createdSnapshotFolder = true;
    plan.arguments = { QStringLiteral("--recursive"), QStringLiteral("--links"), QStringLiteral("--times") };
    if (linkBase)
        plan.arguments.append(QStringLiteral("--link-dest=") + *linkBase);
    plan.arguments += { QStringLiteral("/home/u/Documents/"), snapshotPath };
    return plan;
}

// The transfer makes rsync's temporary folder before it starts rsync (a server's makes its own).
SubprocessSpec rsyncOf(const RunPlan& plan)
{
    if (!plan.targetIsRemote)
        PartialFolder::prepare(plan);
    return SubprocessSpec { .executable = plan.executable,
        .arguments = plan.arguments,
        .environment = plan.environment,
        .output = SubprocessOutput::discarded,
        .niceness = 0,
        .onStdout = {},
        .onStderr = {} };
}

// Whether rsync has begun writing `name` somewhere below `folder`: a temporary file of it holds bytes.
bool isWritingFile(const QString& folder, const QString& name)
{
    const QRegularExpression temporary(
        QStringLiteral("\\A\\.?%1\\.[A-Za-z0-9]{6}\\z").arg(QRegularExpression::escape(name)));
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (temporary.match(it.fileName()).hasMatch() && it.fileInfo().size() > 0)
            return true;
    }
    return false;
}

} // namespace

class tst_VersionedStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void snapshotNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isSnapshot");
        QTest::newRow("seconds") << "2026-12-09_135100" << true;
        QTest::newRow("minutes") << "2026-12-09_1351" << true;
        QTest::newRow("five digits") << "2026-12-09_13510" << true;
        QTest::newRow("trailing line feed") << "2026-12-09_1351\n" << false;
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("2026-12-09_١٣٥١") << false;
        QTest::newRow("suffix") << "2026-12-09_1351.old" << false;
    }
    void snapshotNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isSnapshot);
        QCOMPARE(VersionedStore::isSnapshotName(name), isSnapshot);
    }

    void snapshotDate_data();
    void snapshotDate();
    void pruneRefusesFolderWithoutMarker();
    void pruneKeepsTheNewest_data();
    void pruneKeepsTheNewest();
    void pruneNeverRemovesTheSnapshotToKeep();
    void pruneDoesNotFollowSymbolicLinks();
    void pruneStopsAtTheFirstFailedRemoval();
    void pruneKilledMidwayLeavesNoHalfVersion();
    void pruneNeverEntersAnotherFileSystem_data();
    void pruneNeverEntersAnotherFileSystem();
    void pruneRemovesReadOnlyFoldersOfTheirOwner();
    void failedAttemptLeavesNoSnapshotBehind();
    void snapshotOfAKilledRunIsNoVersion();
    void sameLocalTimeTwiceKeepsBothVersions_data();
    void sameLocalTimeTwiceKeepsBothVersions();
    void newestIsTheSnapshotFinishedLast();
    void orderIsNeverWrittenThroughALink();
    void discardTouchesOnlyAnUnfinishedSnapshot_data();
    void discardTouchesOnlyAnUnfinishedSnapshot();
    void snapshotOutOfSightIsNeverSaidRemoved();
    void whichEntriesAreSnapshots_data();
    void whichEntriesAreSnapshots();
    void aNoteNeverUnfinishesARecordedSnapshot();
    void whatIsNotTheUsersOwnStopsEveryStep_data();
    void whatIsNotTheUsersOwnStopsEveryStep();
    void anotherUsersFolderIsNeverAVersion();
    void aFolderOthersMayRenameInKeepsNoVersions_data();
    void aFolderOthersMayRenameInKeepsNoVersions();
    void aShareShowingAnotherOwnerKeepsVersions();
    void aShareWhoseMountDecidesModesOffersWhatWorks();
    void lookingAtVersionsWritesNothing();
};

void tst_VersionedStore::snapshotDate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("expected");
    const auto utc = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    QTest::newRow("seconds, Berlin winter")
        << "/b/2026-12-10_143005" << QByteArray("Europe/Berlin") << utc(12, 10, 13, 30, 5);
    QTest::newRow("minutes, New York")
        << "2026-12-10_1430" << QByteArray("America/New_York") << utc(12, 10, 19, 30, 0);
    QTest::newRow("seconds, Tokyo, day before in UTC")
        << "/b/2026-06-01_050000/" << QByteArray("Asia/Tokyo") << utc(5, 31, 20, 0, 0);
    QTest::newRow("Berlin summer") << "2026-07-01_120000" << QByteArray("Europe/Berlin")
                                   << utc(7, 1, 10, 0, 0);
    QTest::newRow("an hour the system's zone skips")
        << "2026-03-29_023000" << QByteArray("UTC") << utc(3, 29, 2, 30, 0);
    QTest::newRow("not a stamp") << "/b/latest" << QByteArray("UTC") << QDateTime();
    QTest::newRow("five time digits") << "2026-12-10_14300" << QByteArray("UTC") << QDateTime();
    QTest::newRow("seven time digits") << "2026-12-10_1430050" << QByteArray("UTC") << QDateTime();
    QTest::newRow("month 13") << "2026-13-10_1430" << QByteArray("UTC") << QDateTime();
    QTest::newRow("trailing text") << "2026-12-10_143005.partial" << QByteArray("UTC") << QDateTime();
}

void tst_VersionedStore::snapshotDate()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> date = VersionedStore::snapshotDate(path, QTimeZone(zone));
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

void tst_VersionedStore::pruneRefusesFolderWithoutMarker()
{
    Destination destination(false);
    for (const QString& name : fiveNames)
        destination.snapshot(name);
    const QString given = destination.root + u'/';
    const auto pruned = VersionedStore::prune(given, 1, std::nullopt);
    QVERIFY(!pruned);
    QCOMPARE(pruned.error(),
        QStringLiteral("Refusing to prune %1 because Marrowvale does not manage snapshots there.")
            .arg(given));
    QCOMPARE(destination.entries(), fiveNames);
}

void tst_VersionedStore::pruneKeepsTheNewest_data()
{
    QTest::addColumn<int>("retention");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("3 of 5") << 3 << QStringList { fiveNames[1], fiveNames[0] };
    QTest::newRow("1 of 5") << 1 << QStringList { fiveNames[3], fiveNames[2], fiveNames[1], fiveNames[0] };
    QTest::newRow("5 of 5") << 5 << QStringList();
    QTest::newRow("more than there are") << 8 << QStringList();
    QTest::newRow("0 keeps all") << 0 << QStringList();
    QTest::newRow("negative keeps all") << -2 << QStringList();
}

void tst_VersionedStore::pruneKeepsTheNewest()
{
    QFETCH(int, retention);
    QFETCH(QStringList, removed);
    Destination destination;
    for (const QString& name : fiveNames)
        destination.snapshot(name);

    QStringList expectedPaths;
    for (const QString& name : removed)
        expectedPaths.append(destination.root + u'/' + name);
    QCOMPARE(
        VersionedStore::prune(destination.root, retention, std::nullopt).value_or(QStringList { "failed" }),
        expectedPaths);

    QStringList left = fiveNames;
    for (const QString& name : removed)
        left.removeAll(name);
    QCOMPARE(destination.entries(), left);
    // The files the kept versions share with the removed ones are intact.
    for (const QString& name : left)
        QCOMPARE(test::TempDir::read(destination.root + u'/' + name + QStringLiteral("/docs/shared.txt")),
            QByteArray("kept in every version\n"));
}

void tst_VersionedStore::pruneNeverRemovesTheSnapshotToKeep()
{
    // After the clock was set back, the run's own snapshot sorts among the old ones.
    Destination destination;
    for (const QString& name : fiveNames)
        destination.snapshot(name);
    const QString keeping = destination.root + QStringLiteral("/./") + fiveNames[0] + u'/';

    QCOMPARE(VersionedStore::prune(destination.root, 3, keeping).value_or(QStringList { "failed" }),
        QStringList { destination.root + u'/' + fiveNames[1] });
    QCOMPARE(destination.entries(), (QStringList { fiveNames[0], fiveNames[2], fiveNames[3], fiveNames[4] }));
}

void tst_VersionedStore::pruneDoesNotFollowSymbolicLinks()
{
    Destination destination;
    test::TempDir outside;
    const QString outsideFile = outside.write(QStringLiteral("elsewhere/precious.txt"), "not ours\n");
    const QString newest = destination.snapshot(QStringLiteral("2026-12-05_090000"));
    const QString old = destination.snapshot(QStringLiteral("2026-12-03_090000"));
    // An old snapshot holding a link out of the destination: the link goes, its target stays.
    QVERIFY(QFile::link(outsideFile, old + QStringLiteral("/docs/link-out")));
    // Snapshot-named links among the old entries, one into the root, one out of it, and a plain file.
    QVERIFY(QFile::link(newest, destination.root + QStringLiteral("/2026-12-04_090000")));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere")),
        destination.root + QStringLiteral("/2026-12-02_090000")));
    destination.dir.write(QStringLiteral("backup/2026-12-01_090000"), "a file named like a snapshot\n");

    QCOMPARE(VersionedStore::prune(destination.root, 1, std::nullopt).value_or(QStringList { "failed" }),
        QStringList { old });

    QCOMPARE(destination.entries(),
        (QStringList { QStringLiteral("2026-12-01_090000"), QStringLiteral("2026-12-02_090000"),
            QStringLiteral("2026-12-04_090000"), QStringLiteral("2026-12-05_090000") }));
    QVERIFY(QFileInfo(destination.root + QStringLiteral("/2026-12-04_090000")).isSymLink());
    QVERIFY(QFile::exists(newest + QStringLiteral("/own.txt")));
    QCOMPARE(test::TempDir::read(outsideFile), QByteArray("not ours\n"));
}

void tst_VersionedStore::pruneStopsAtTheFirstFailedRemoval()
{
    if (!test::inPrivateMountNamespace())
        QSKIP("needs a private mount namespace (root)");
    Destination destination;
    for (const QString& name : fiveNames)
        destination.snapshot(name);
    // The second oldest lies on a volume that became read only.
    const QString stuck = destination.root + u'/' + fiveNames[1];
    test::Mount volume = test::Mount::tmpfs(stuck);
    destination.dir.write(
        QStringLiteral("backup/") + fiveNames[1] + QStringLiteral("/own.txt"), "on the volume");
    volume.remountReadOnly();
    const auto pruned = VersionedStore::prune(destination.root, 2, std::nullopt);
    QVERIFY(!pruned);
    QCOMPARE(pruned.error(),
        QStringLiteral("An old snapshot could not be removed: Read-only file system (%1/own.txt)")
            .arg(stuck));
    QCOMPARE(destination.entries(), (QStringList { fiveNames[0], fiveNames[1], fiveNames[3], fiveNames[4] }));
}

// A process killed while it removes an old snapshot leaves either a whole version or something no listing
// counts, never a version with files missing; the next run removes what is left.
void tst_VersionedStore::pruneKilledMidwayLeavesNoHalfVersion()
{
    Destination destination;
    for (const QString& name : fiveNames.mid(2))
        destination.snapshot(name);
    const QString old = destination.root + u'/' + fiveNames[2];
    const QString many
        = destination.dir.mkdir(QStringLiteral("backup/") + fiveNames[2] + QStringLiteral("/many"));
    for (int i = 0; i < 20'000; ++i)
        QFile(many + QStringLiteral("/%1").arg(i)).open(QIODevice::WriteOnly);

    // Killed at the first entry the removal takes away, with thousands still to go.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(many).constData(), IN_DELETE) >= 0);
    const pid_t pruner = ::fork();
    if (pruner == 0)
        ::_exit(VersionedStore::prune(destination.root, 2, std::nullopt) ? 0 : 1);
    pollfd removal { watch, POLLIN, 0 };
    const bool removing = ::poll(&removal, 1, int(test::integrationTimeout.count())) == 1;
    ::kill(pruner, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(pruner, &status, 0), pruner);
    ::close(watch);
    QVERIFY(removing);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(QDir(many).count() > 2);

    const QStringList versions { destination.root + u'/' + fiveNames[4],
        destination.root + u'/' + fiveNames[3] };
    QCOMPARE(VersionedStore::snapshots(destination.root), versions);
    QCOMPARE(VersionedStore::prune(destination.root, 2, std::nullopt).value_or(QStringList { "failed" }),
        QStringList());
    QCOMPARE(VersionedStore::discardUnfinishedSnapshots(destination.root), QStringList { old });
    QCOMPARE(destination.entries(), (QStringList { fiveNames[3], fiveNames[4] }));
}

void tst_VersionedStore::pruneNeverEntersAnotherFileSystem_data()
{
    QTest::addColumn<bool>("bind");
    QTest::newRow("an outside folder bound into the snapshot") << true;
    QTest::newRow("a volume mounted in the snapshot") << false;
}

// Whatever is mounted inside an old snapshot is not the snapshot's: it is left whole, the removal reports
// that it could not finish, and the snapshot stays.
void tst_VersionedStore::pruneNeverEntersAnotherFileSystem()
{
    QFETCH(bool, bind);
    if (!test::inPrivateMountNamespace())
        QSKIP("needs a private mount namespace (root)");
    Destination destination;
    test::TempDir outside;
    const QString precious = outside.write(QStringLiteral("elsewhere/precious.txt"), "not ours\n");
    destination.snapshot(QStringLiteral("2026-12-05_090000"));
    const QString old = destination.snapshot(QStringLiteral("2026-12-03_090000"));
    const QString point = destination.dir.mkdir(QStringLiteral("backup/2026-12-03_090000/docs/mounted"));
    std::optional<test::Mount> mount;
    if (bind) {
        mount.emplace(test::Mount::bind(outside.filePath(QStringLiteral("elsewhere")), point));
    } else {
        mount.emplace(test::Mount::tmpfs(point));
        destination.dir.write(QStringLiteral("backup/2026-12-03_090000/docs/mounted/on-the-volume.txt"), "x");
    }
    const auto pruned = VersionedStore::prune(destination.root, 1, std::nullopt);
    QVERIFY2(!pruned, "an unfinished removal must be reported");
    QCOMPARE(pruned.error(),
        QStringLiteral("An old snapshot could not be removed: Another file system is mounted there and "
                       "was left as it is (%1)")
            .arg(point));
    QCOMPARE(destination.entries(),
        (QStringList { QStringLiteral("2026-12-03_090000"), QStringLiteral("2026-12-05_090000") }));
    if (bind)
        QCOMPARE(test::TempDir::read(precious), QByteArray("not ours\n"));
    else
        QVERIFY(QFile::exists(point + QStringLiteral("/on-the-volume.txt")));
}

void tst_VersionedStore::pruneRemovesReadOnlyFoldersOfTheirOwner()
{
    if (geteuid() != 0)
        QSKIP("needs root to prune as another user");
    constexpr uid_t owner = 65534;
    Destination destination;
    for (const QString& name : fiveNames)
        destination.snapshot(name);
    // rsync gives the copy of a read-only folder (a module cache, say) the same mode.
    QVERIFY(QFile::setPermissions(destination.root + u'/' + fiveNames[0] + QStringLiteral("/docs"),
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther));
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/chown"),
                 { QStringLiteral("-R"), QStringLiteral("%1:%1").arg(owner), destination.dir.path() }),
        0);

    // The owner prunes; root would not notice the folder's mode.
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(owner) != 0 || setuid(owner) != 0)
            _exit(2);
        try {
            _exit(
                VersionedStore::prune(destination.root, 4, std::nullopt).value_or(QStringList {}).size() == 1
                    ? 0
                    : 3);
        } catch (const PathValidationError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            _exit(1);
        }
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(destination.entries(), fiveNames.mid(1));
}

void tst_VersionedStore::failedAttemptLeavesNoSnapshotBehind()
{
    // Two completed versions, then an attempt that failed halfway, linking against the newest.
    Destination destination;
    const QString first = destination.snapshot(QStringLiteral("2026-12-08_090000"));
    const QString second = destination.snapshot(QStringLiteral("2026-12-09_090000"));
    const QString attempt = destination.snapshot(QStringLiteral("2026-12-10_090000"));

    const auto discarded = VersionedStore::discardUnfinishedSnapshot(versionedPlan(attempt, second));
    QVERIFY2(discarded, qPrintable(discarded ? QString() : discarded.error()));
    QCOMPARE(*discarded, std::optional(attempt));
    QCOMPARE(destination.entries(),
        (QStringList { QStringLiteral("2026-12-08_090000"), QStringLiteral("2026-12-09_090000") }));
    QCOMPARE(test::TempDir::read(second + QStringLiteral("/docs/shared.txt")),
        QByteArray("kept in every version\n"));

    // The next successful run keeps two versions: both completed ones count, not the partial copy.
    const QString next = destination.snapshot(QStringLiteral("2026-12-10_100000"));
    QCOMPARE(VersionedStore::prune(destination.root, 2, next).value_or(QStringList { "failed" }),
        QStringList { first });
}

// A run killed together with rsync (a power cut, an out-of-memory kill) never reaches the discard of a
// failed attempt: its snapshot must still never count as a version, and the next run removes it first.
void tst_VersionedStore::snapshotOfAKilledRunIsNoVersion()
{
    test::TempDir dir;
    const QDateTime monday(QDate(2026, 12, 7), QTime(9, 0), Qt::UTC);
    BackupJob job = BackupJob::create(monday);
    job.mode = BackupMode::versioned;
    job.source.path = dir.mkdir(QStringLiteral("source"));
    dir.write(QStringLiteral("source/a.txt"), "small and first\n");
    dir.write(QStringLiteral("source/big.bin"), QByteArray(8'000'000, 'b'));
    BackupDestination destination = BackupDestination::create(monday);
    destination.path = dir.filePath(QStringLiteral("backup"));
    destination.retention = 2;
    const AppSettings settings;

    // Two completed versions, each noted finished as a successful run's ending does.
    QStringList versions;
    for (int day = 0; day < 2; ++day) {
        const RunPlan plan = PlanBuilder::build(job, destination, settings, monday.addDays(day));
        const auto copied = Subprocess::run(rsyncOf(plan), test::integrationTimeout, 0);
        QVERIFY(copied && copied->exitStatus == 0);
        QVERIFY(VersionedStore::finishSnapshot(*plan.snapshotPath));
        versions.prepend(*plan.snapshotPath);
    }

    // The third is killed, rsync and all, in the middle of a file that changed since.
    dir.write(QStringLiteral("source/big.bin"), QByteArray(9'000'000, 'c'));
    job.options.bandwidthLimitKBps = 500;
    const RunPlan killed = PlanBuilder::build(job, destination, settings, monday.addDays(2));
    auto started = Subprocess::start(rsyncOf(killed));
    QVERIFY(started);
    MV_TRY_VERIFY(isWritingFile(*killed.snapshotPath, QStringLiteral("big.bin")));
    QVERIFY((*started)->signal(SIGKILL));
    QCOMPARE((*started)->wait(), 128 + SIGKILL);
    QVERIFY(QFile::exists(*killed.snapshotPath + QStringLiteral("/a.txt")));

    QCOMPARE(VersionedStore::snapshots(destination.path), versions);
    QCOMPARE(VersionedStore::latestSnapshot(destination.path, std::nullopt), versions.first());
    QCOMPARE(VersionedStore::prune(destination.path, 2, std::nullopt).value_or(QStringList { "failed" }),
        QStringList());
    QVERIFY(QFileInfo(versions.last()).isDir());

    // The next run removes it before it copies, and links against the newest completed version.
    const RunPlan next = PlanBuilder::build(job, destination, settings, monday.addDays(3));
    QVERIFY(!QFileInfo::exists(*killed.snapshotPath));
    QCOMPARE(QDir(destination.path)
                 .entryList({ QLatin1String(VersionedStore::unfinishedNotePrefix) + u'*' },
                     QDir::AllEntries | QDir::Hidden | QDir::System),
        QStringList {
            QLatin1String(VersionedStore::unfinishedNotePrefix) + QFileInfo(*next.snapshotPath).fileName() });
    QVERIFY(next.arguments.contains(QStringLiteral("--link-dest=") + versions.first()));
    QCOMPARE(VersionedStore::snapshots(destination.path), versions);
}

void tst_VersionedStore::sameLocalTimeTwiceKeepsBothVersions_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("drive") << false;
    QTest::newRow("server") << true;
}

// Summer time ends at 03:00 CEST, which becomes 02:00 CET: 02:30 comes twice, an hour apart. The second
// run's snapshot takes the next second's name instead of writing into the first run's.
void tst_VersionedStore::sameLocalTimeTwiceKeepsBothVersions()
{
    QFETCH(bool, server);
    const QDateTime summer(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    const QDateTime winter = summer.addSecs(3600);
    test::TempDir dir;
    BackupJob job = BackupJob::create(summer);
    job.mode = BackupMode::versioned;
    job.source.path = dir.mkdir(QStringLiteral("source"));
    BackupDestination destination = BackupDestination::create(summer);
    QString root = dir.mkdir(QStringLiteral("backup"));
    destination.path = root;
    std::optional<test::SshServer> ssh;
    const QString top
        = QStringLiteral("marrowvale-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto cleanUp = qScopeGuard([&] {
        if (server)
            QDir(test::SshServer::home() + u'/' + top).removeRecursively();
    });
    if (server) {
        ssh.emplace();
        root = test::SshServer::home() + u'/' + top + QStringLiteral("/backup");
        QVERIFY(QDir().mkpath(root));
        destination = ssh->destination(QStringLiteral("~/") + top + QStringLiteral("/backup"));
    }

    // The versions differ in size: written within one second, equal sizes would pass rsync's quick check
    // and the second snapshot would link the first version.
    for (const auto& [start, version] :
        { std::pair(summer, "summer"), std::pair(winter, "winter, an hour later") }) {
        dir.write(QStringLiteral("source/version.txt"), version);
        const RunPlan plan = PlanBuilder::build(job, destination, AppSettings(), start);
        const auto copied = Subprocess::run(rsyncOf(plan), test::integrationTimeout, 1 << 16);
        QVERIFY2(copied && copied->exitStatus == 0, copied ? copied->output.constData() : "not started");
        if (!server)
            QVERIFY(VersionedStore::finishSnapshot(*plan.snapshotPath));
    }

    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList { QStringLiteral("2026-10-25_023000"), QStringLiteral("2026-10-25_023001") }));
    QCOMPARE(test::TempDir::read(root + QStringLiteral("/2026-10-25_023000/version.txt")), "summer");
    QCOMPARE(test::TempDir::read(root + QStringLiteral("/2026-10-25_023001/version.txt")),
        "winter, an hour later");
    if (!server)
        QCOMPARE(
            VersionedStore::latestSnapshot(root, std::nullopt), root + QStringLiteral("/2026-10-25_023001"));
}

// Snapshots kept before their order was recorded count as older than every recorded one, by name among
// themselves; a recorded one is newer the later it was finished, whatever its name says (a clock set back).
void tst_VersionedStore::newestIsTheSnapshotFinishedLast()
{
    Destination destination;
    const QString first = destination.snapshot(QStringLiteral("2026-12-01_090000"));
    const QString second = destination.snapshot(QStringLiteral("2026-12-05_0900"));
    const QString third = destination.snapshot(QStringLiteral("2026-12-03_090100"));
    const QString fourth = destination.snapshot(QStringLiteral("2026-12-03_090000"));
    QVERIFY(VersionedStore::finishSnapshot(third));
    QVERIFY(VersionedStore::finishSnapshot(fourth));

    QCOMPARE(VersionedStore::snapshots(destination.root), (QStringList { fourth, third, second, first }));
    QCOMPARE(VersionedStore::latestSnapshot(destination.root, std::nullopt), fourth);
    QCOMPARE(VersionedStore::prune(destination.root, 3, fourth).value_or(QStringList { "failed" }),
        QStringList { first });
    QCOMPARE(VersionedStore::prune(destination.root, 1, fourth).value_or(QStringList { "failed" }),
        (QStringList { third, second }));
    QCOMPARE(VersionedStore::snapshots(destination.root), QStringList { fourth });
}

void tst_VersionedStore::orderIsNeverWrittenThroughALink()
{
    Destination destination;
    test::TempDir outside;
    const QString precious = outside.write(QStringLiteral("precious.txt"), "not ours\n");
    const QString record = destination.root + u'/' + QLatin1String(SnapshotOrder::recordFileName);
    QVERIFY(QFile::link(precious, record));
    const QString snapshot = destination.snapshot(QStringLiteral("2026-12-05_090000"));

    // A link at the record's place is in the way: the snapshot stays unfinished, and what it points at
    // and the link stay as they are.
    const std::expected<void, QString> finished = VersionedStore::finishSnapshot(snapshot);
    QCOMPARE(finished ? QStringLiteral("finished") : finished.error(),
        QStringLiteral("The snapshot %1 could not be marked complete: Marrowvale keeps the record of this "
                       "folder's versions in “%2”, but a link to “%3” stands there. It belongs to %4.")
            .arg(snapshot, record, precious, thisUser()));
    QCOMPARE(test::TempDir::read(precious), QByteArray("not ours\n"));
    QCOMPARE(QFileInfo(record).symLinkTarget(), precious);
}

void tst_VersionedStore::discardTouchesOnlyAnUnfinishedSnapshot_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("the snapshot is the link base") << "linkBase";
    QTest::newRow("no marker") << "unmarked";
    QTest::newRow("remote target") << "remote";
    QTest::newRow("not versioned") << "incremental";
    QTest::newRow("a link in the snapshot's place") << "symlink";
    QTest::newRow("not named like a snapshot") << "named";
    QTest::newRow("made before this attempt") << "existing";
}

void tst_VersionedStore::discardTouchesOnlyAnUnfinishedSnapshot()
{
    QFETCH(QString, situation);
    Destination destination(situation != u"unmarked");
    const QString completed = destination.snapshot(QStringLiteral("2026-12-09_090000"));
    QString snapshot = destination.snapshot(
        situation == u"named" ? QStringLiteral("current") : QStringLiteral("2026-12-10_090000"));
    if (situation == u"symlink") {
        QVERIFY(QFile::link(completed, destination.root + QStringLiteral("/2026-12-11_090000")));
        snapshot = destination.root + QStringLiteral("/2026-12-11_090000");
    }
    RunPlan plan = versionedPlan(snapshot, situation == u"linkBase" ? snapshot : completed);
    if (situation == u"remote")
        plan.targetIsRemote = plan.isSSH = true;
    if (situation == u"incremental")
        plan.mode = BackupMode::incremental;
    if (situation == u"existing")
        plan.createdSnapshotFolder = false;
    const QStringList before = destination.entries();

    const auto discarded = VersionedStore::discardUnfinishedSnapshot(plan);
    QVERIFY2(discarded, qPrintable(discarded ? QString() : discarded.error()));
    QCOMPARE(*discarded, std::nullopt);
    QCOMPARE(destination.entries(), before);
    QVERIFY(QFile::exists(completed + QStringLiteral("/own.txt")));
}

// A drive gone from its mount point leaves the folder there empty: the attempt's snapshot is not there to
// remove, but it is not removed either, and the discard says why it could not remove it.
void tst_VersionedStore::snapshotOutOfSightIsNeverSaidRemoved()
{
    Destination destination;
    const QString completed = destination.snapshot(QStringLiteral("2026-12-09_090000"));
    const QString attempt = destination.snapshot(QStringLiteral("2026-12-10_090000"));
    const QString away = destination.dir.filePath(QStringLiteral("away"));
    QVERIFY(QDir().rename(destination.root, away));
    QVERIFY(QDir().mkdir(destination.root));

    const auto discarded = VersionedStore::discardUnfinishedSnapshot(versionedPlan(attempt, completed));
    QVERIFY(!discarded);
    QCOMPARE(discarded.error(),
        QStringLiteral("The unfinished snapshot %1 could not be removed: the destination no longer shows it")
            .arg(attempt));
    QVERIFY(QFile::exists(away + QStringLiteral("/2026-12-10_090000/own.txt")));
}

void tst_VersionedStore::whichEntriesAreSnapshots_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("snapshots"); // newest first; "own" is the snapshot made and finished
    QTest::newRow("begun here") << "here" << QStringList { "own" };
    QTest::newRow("begun by an earlier copy")
        << "earlier" << QStringList { "own", "2026-01-01_000000", "2023-07-14_0930" };
    QTest::newRow("no marker") << "none" << QStringList { "own" };
}

// Which entries of a folder are its snapshots: in a store begun here, only those finished here, never what
// was in the folder before nor what was put there since; in one an earlier copy began (a marker, no note),
// every folder named like a snapshot; without a marker, only the recorded ones. A file or a link is never
// one, and only snapshots are ever pruned.
void tst_VersionedStore::whichEntriesAreSnapshots()
{
    QFETCH(QString, store);
    QFETCH(QStringList, snapshots);
    test::TempDir dir;
    const QString root = dir.mkdir(QStringLiteral("backup"));
    dir.write(QStringLiteral("backup/2023-07-14_0930/camera-import.jpg"), "the person's photo");
    dir.write(QStringLiteral("backup/2023-07-15_0800"), "a file named like a snapshot");
    QVERIFY(QFile::link(dir.mkdir(QStringLiteral("elsewhere")), root + QStringLiteral("/2023-07-16_0800")));
    dir.write(QStringLiteral("backup/notes-2023.txt"), "notes");
    if (store == u"here")
        VersionedStore::createMarkerIfMissing(root);
    if (store == u"earlier")
        dir.write(QStringLiteral("backup/") + VersionedStore::markerFileName, VersionedStore::markerContent);
    const QString own = root + u'/'
        + VersionedStore::makeSnapshot(root, QDateTime(QDate(2026, 12, 9), QTime(9, 0), Qt::UTC));
    QVERIFY(VersionedStore::finishSnapshot(own));
    dir.write(QStringLiteral("backup/2026-01-01_000000/put-there.txt"), "put there by hand");

    QStringList expected;
    for (const QString& name : snapshots)
        expected << (name == u"own" ? own : root + u'/' + name);
    QCOMPARE(VersionedStore::snapshots(root), expected);
    QCOMPARE(VersionedStore::latestSnapshot(root, std::nullopt), own);

    const auto pruned = VersionedStore::prune(root, 1, own);
    QCOMPARE(pruned.has_value(), store != u"none");
    QCOMPARE(pruned.value_or(QStringList()), expected.mid(1));
    for (const QString& name : { QStringLiteral("2023-07-14_0930/camera-import.jpg"),
             QStringLiteral("2023-07-15_0800"), QStringLiteral("2023-07-16_0800"),
             QStringLiteral("notes-2023.txt"), QStringLiteral("2026-01-01_000000/put-there.txt") })
        QCOMPARE(QFileInfo::exists(root + u'/' + name),
            !expected.contains(root + u'/' + name.section(u'/', 0, 0)));
}

// A note beside a snapshot the record names finished was left by a step cut short after it recorded it, or
// put there by hand: the snapshot stays a version, and the note goes.
void tst_VersionedStore::aNoteNeverUnfinishesARecordedSnapshot()
{
    test::TempDir dir;
    const QString root = dir.mkdir(QStringLiteral("backup"));
    QStringList versions;
    for (const QString& name : finishedSnapshots(root, { 1, 2, 3 })) {
        versions.prepend(root + u'/' + name);
        dir.write(QStringLiteral("backup/") + VersionedStore::unfinishedNotePrefix + name, "");
    }

    QCOMPARE(VersionedStore::snapshots(root), versions);
    QCOMPARE(VersionedStore::discardUnfinishedSnapshots(root), QStringList());
    QCOMPARE(VersionedStore::snapshots(root), versions);
    QCOMPARE(
        QDir(root).entryList({ QStringLiteral(".marrowVale-unfinished-*") }, QDir::AllEntries | QDir::Hidden),
        QStringList());
    for (const QString& version : versions)
        QVERIFY(QFile::exists(version + QStringLiteral("/own.txt")));
}

void tst_VersionedStore::whatIsNotTheUsersOwnStopsEveryStep_data()
{
    QTest::addColumn<QString>("name"); // "first" and "second" stand for the two snapshots' names
    QTest::addColumn<QString>("planted"); // link, others, hardLink
    QTest::addColumn<QString>("what");
    const QString other = QStringLiteral("It belongs to nobody.");
    const QString own = QStringLiteral("It belongs to %1.").arg(thisUser());
    QTest::newRow("another user's note") << ".marrowVale-unfinished-first"
                                         << "others"
                                         << "a file stands there. " + other;
    QTest::newRow("a second name of a file of the user's at a note")
        << ".marrowVale-unfinished-second"
        << "hardLink"
        << "a file that has other names too (a hard link) stands there. " + own;
    QTest::newRow("a link at the record") << ".marrowVale-finished"
                                          << "link"
                                          << "a link to “../elsewhere” stands there. " + own;
    QTest::newRow("another user's record") << ".marrowVale-finished"
                                           << "others"
                                           << "a file stands there. " + other;
    QTest::newRow("a link at the marker") << ".marrowVale-versions"
                                          << "link"
                                          << "a link to “../elsewhere” stands there. " + own;
    QTest::newRow("a link at the note that only recorded snapshots count")
        << ".marrowVale-recorded"
        << "link"
        << "a link to “../elsewhere” stands there. " + own;
    QTest::newRow("another user's owner file") << ".marrowVale-owner"
                                               << "others"
                                               << "a file stands there. " + other;
    QTest::newRow("another user's folder in a version's place") << "second"
                                                                << "others"
                                                                << "a folder stands there. " + other;
}

// In a folder others may write in, the program's names count only when what stands there is the user's own
// real file (or, for a snapshot, folder). Anything else there stops each step before it writes or removes
// anything, saying what stands there and whose it is; the restore lists only the user's own versions.
void tst_VersionedStore::whatIsNotTheUsersOwnStopsEveryStep()
{
    QFETCH(QString, name);
    QFETCH(QString, planted);
    QFETCH(QString, what);
    if (planted == u"others" && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    test::TempDir dir;
    const QString root = dir.mkdir(QStringLiteral("backup"));
    dir.write(QStringLiteral("elsewhere"), "2026-12-02_090000\n");
    const QStringList names = finishedSnapshots(root, { 1, 2 });
    dir.write(QStringLiteral("backup/.marrowVale-owner"), "Marrowvale versions owner\n");
    const QString entry = root + u'/'
        + QString(name)
              .replace(QStringLiteral("first"), names[0])
              .replace(QStringLiteral("second"), names[1]);
    const bool kept = QFileInfo::exists(entry);
    if (kept)
        QVERIFY(QDir().rename(entry, entry + QStringLiteral(".kept")));
    if (planted == u"link") {
        QVERIFY(QFile::link(QStringLiteral("../elsewhere"), entry));
    } else if (planted == u"hardLink") {
        QCOMPARE(::link(QFile::encodeName(root + u'/' + names[1] + QStringLiteral("/own.txt")).constData(),
                     QFile::encodeName(entry).constData()),
            0);
    } else if (VersionedStore::isSnapshotName(QFileInfo(entry).fileName())) {
        QVERIFY(QDir().mkdir(entry));
        MV_GIVE_TO_OTHER_USER(entry);
    } else {
        dir.write(entry.mid(dir.path().size() + 1), kept ? "2026-12-02_090000\n" : "");
        MV_GIVE_TO_OTHER_USER(entry);
    }
    const QStringList before = everythingBelow(dir.path());
    const QString message = VersionedStore::isSnapshotName(QFileInfo(entry).fileName())
        ? QStringLiteral("“%1” is one of the versions Marrowvale keeps in this folder, but %2")
              .arg(entry, what)
        : QStringLiteral("Marrowvale keeps the record of this folder's versions in “%1”, but %2")
              .arg(entry, what);
    const QString refusal
        = message + QStringLiteral(" / Remove or rename it, then run the backup again. Nothing was written.");

    QCOMPARE(refusalOf([&] { VersionedStore::createMarkerIfMissing(root); }), refusal);
    QCOMPARE(refusalOf([&] { VersionedStore::discardUnfinishedSnapshots(root); }), refusal);
    QCOMPARE(refusalOf([&] {
        VersionedStore::makeSnapshot(root, QDateTime(QDate(2026, 12, 9), QTime(9, 0), Qt::UTC));
    }),
        refusal);
    const auto pruned = VersionedStore::prune(root, 1, std::nullopt);
    QCOMPARE(pruned.has_value() ? QStringLiteral("pruned") : pruned.error(),
        QStringLiteral("Old snapshots were not removed: ") + message);
    QCOMPARE(everythingBelow(dir.path()), before);
    // The restore offers the user's own versions only, never a folder of another user's.
    for (const QString& snapshot : VersionedStore::snapshots(root))
        QVERIFY2(snapshot != entry || planted != u"others", qPrintable(snapshot));
}

// In a store an earlier copy began (a marker, no note that only recorded snapshots count), every folder named
// like a snapshot counts, but only one of the user's own: another user's is never listed, linked to or
// removed.
void tst_VersionedStore::anotherUsersFolderIsNeverAVersion()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    Destination destination;
    const QString own = destination.snapshot(QStringLiteral("2026-12-01_090000"));
    const QString his = destination.dir.mkdir(QStringLiteral("backup/2026-12-02_090000"));
    destination.dir.write(QStringLiteral("backup/2026-12-02_090000/his.txt"), "his");
    MV_GIVE_TO_OTHER_USER(his);

    QCOMPARE(VersionedStore::snapshots(destination.root), QStringList { own });
    QCOMPARE(VersionedStore::latestSnapshot(destination.root, std::nullopt), own);
    QCOMPARE(VersionedStore::prune(destination.root, 1, std::nullopt).value_or(QStringList { "failed" }),
        QStringList());
    QCOMPARE(VersionedStore::discardUnfinishedSnapshots(destination.root), QStringList());
    QCOMPARE(test::TempDir::read(his + QStringLiteral("/his.txt")), QByteArray("his"));
}

void tst_VersionedStore::aFolderOthersMayRenameInKeepsNoVersions_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("others"); // the folder is the other user's
    QTest::addColumn<QString>("refusal"); // %1: the folder; none where the folder keeps versions
    // Her two versions an earlier copy kept there stay hers to restore, and the words say so.
    const QString earlier = QStringLiteral(
        " Your earlier versions here (2) are still yours to restore, but they are no longer pruned, and "
        "others may have exchanged their names: check a version's files before you rely on its date.");
    const QString goOn = QStringLiteral(
        ", then run the backup again. Remove your earlier versions from here once you no longer need them. "
        "Nothing was written.");
    const QString sticky
        = QStringLiteral("Marrowvale keeps no versions in “%1”: others may write in it, and it is not "
                         "sticky, so any of them may rename what is in it. There, no name tells one of "
                         "your versions from another, and a run could remove one it should keep.")
        + earlier
        + QStringLiteral(
            " / Make it sticky (chmod +t “%1”), or choose a folder of your own for this backup's "
            "versions")
        + goOn;
    QTest::newRow("a group's folder") << 02775u << false << sticky;
    QTest::newRow("everyone's folder") << 0777u << false << sticky;
    QTest::newRow("another user's folder, sticky")
        << 01777u << true
        << QStringLiteral(
               "Marrowvale keeps no versions in “%1”: it belongs to nobody, who may rename anything "
               "in it. There, no name tells one of your versions from another, and a run could "
               "remove one it should keep.")
            + earlier + QStringLiteral(" / Choose a folder of your own for this backup's versions") + goOn;
    QTest::newRow("a group's sticky folder") << 03775u << false << QString();
    QTest::newRow("a folder of one's own") << 0755u << false << QString();
}

// Where another user may rename her snapshots, he may exchange the names of two of them, and no look at a
// name tells them apart: retention would remove the newer version and keep the older. Such a folder keeps no
// versions: every step refuses before it writes or removes anything, saying why and how to go on, and both
// versions stay. Where nobody else may rename them (a sticky folder, a folder of her own), the exchange is
// refused and retention removes the oldest, as always.
void tst_VersionedStore::aFolderOthersMayRenameInKeepsNoVersions()
{
    QFETCH(uint, mode);
    QFETCH(bool, others);
    QFETCH(QString, refusal);
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        QSKIP("a folder shared with another user needs root and the user nobody");
    test::TempDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString root = dir.mkdir(QStringLiteral("backup"));
    const QStringList names = finishedSnapshots(root, { 1, 2 });
    const QByteArray folder = QFile::encodeName(root);
    QCOMPARE(::chown(folder.constData(), others ? nobody->pw_uid : 0, nobody->pw_gid), 0);
    QCOMPARE(::chmod(folder.constData(), mode), 0);
    const QString first = root + u'/' + names[0];
    const QString second = root + u'/' + names[1];

    const std::optional<QString> exchanged = test::asOtherUser([&] {
        return ::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                   QFile::encodeName(second).constData(), RENAME_EXCHANGE)
                == 0
            ? QStringLiteral("exchanged")
            : QStringLiteral("refused");
    });
    QCOMPARE(exchanged.value_or(QStringLiteral("could not act as nobody")),
        refusal.isEmpty() ? QStringLiteral("refused") : QStringLiteral("exchanged"));
    const QStringList before = everythingBelow(dir.path());

    // The steps of her next run, retention 2.
    const QString refused = refusalOf([&] {
        VersionedStore::createMarkerIfMissing(root);
        VersionedStore::discardUnfinishedSnapshots(root);
        const QString made
            = VersionedStore::makeSnapshot(root, QDateTime(QDate(2026, 12, 3), QTime(9, 0), Qt::UTC));
        if (!VersionedStore::finishSnapshot(root + u'/' + made))
            qFatal("cannot finish %s", qPrintable(made));
        const auto pruned = VersionedStore::prune(root, 2, root + u'/' + made);
        if (!pruned)
            throw PathValidationError(pruned.error());
    });

    if (refusal.isEmpty()) {
        QCOMPARE(refused, QStringLiteral("nothing refused"));
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(test::TempDir::read(second + QStringLiteral("/own.txt")), names[1].toUtf8());
        return;
    }
    QCOMPARE(refused, refusal.arg(root));
    const auto pruned = VersionedStore::prune(root, 1, std::nullopt);
    QCOMPARE(pruned ? QStringLiteral("pruned") : pruned.error(),
        QStringLiteral("Old snapshots were not removed: ")
            + refusal.arg(root).section(QStringLiteral(" / "), 0, 0));
    QCOMPARE(everythingBelow(dir.path()), before);
    QCOMPARE(test::TempDir::read(first + QStringLiteral("/own.txt")), names[1].toUtf8());
    QCOMPARE(test::TempDir::read(second + QStringLiteral("/own.txt")), names[0].toUtf8());
}

// A share that shows every file as another user's (sshfs without idmap, a share mounted with a forced
// owner) shows the program's own files so too, a moment after it made them: there an owner tells nothing,
// as on a drive that keeps none, and versions are kept, listed and pruned as anywhere else.
void tst_VersionedStore::aShareShowingAnotherOwnerKeepsVersions()
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("a share showing another owner needs the user nobody");
    test::TempDir dir;
    const QString server = dir.mkdir(QStringLiteral("server"));
    const QString root = dir.mkdir(QStringLiteral("share"));
    test::ForcedOwnerShare share(server, root, nobody->pw_uid, nobody->pw_gid);
    if (!share.skipReason().isEmpty())
        QSKIP(qPrintable(share.skipReason()));
    MV_TRY_VERIFY(share.isMounted());
    dir.write(QStringLiteral("share/.marrowVale-owner"), "Marrowvale versions owner\n");
    QCOMPARE(QFileInfo(root + QStringLiteral("/.marrowVale-owner")).ownerId(), nobody->pw_uid);

    QStringList names;
    const QString refused = refusalOf([&] {
        VersionedStore::createMarkerIfMissing(root);
        VersionedStore::discardUnfinishedSnapshots(root);
        for (const int day : { 1, 2, 3 }) {
            names << VersionedStore::makeSnapshot(
                root, QDateTime(QDate(2026, 12, day), QTime(9, 0), Qt::UTC));
            if (const auto finished = VersionedStore::finishSnapshot(root + u'/' + names.last()); !finished)
                throw PathValidationError(finished.error());
        }
    });

    QCOMPARE(refused, QStringLiteral("nothing refused"));
    QCOMPARE(VersionedStore::snapshots(root).size(), 3);
    QCOMPARE(VersionedStore::prune(root, 2, std::nullopt).value_or(QStringList { "failed" }),
        QStringList { root + u'/' + names.first() });
    QCOMPARE(
        VersionedStore::snapshots(root), QStringList({ root + u'/' + names[2], root + u'/' + names[1] }));
}

// A share whose mount decides every mode (a Windows or Samba share mounted with dir_mode=0777, bindfs
// --perms) shows each folder writable by all and not sticky, and a chmod there answers success and changes
// nothing. Refusing to keep versions there stays right, but the words never offer `chmod +t`, nor name the
// owner the share shows of her own folder: they say what works. rsync's partial folder there cannot be told
// by a sticky bit either, so the next run goes on where the first left it.
void tst_VersionedStore::aShareWhoseMountDecidesModesOffersWhatWorks()
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("a share showing another owner needs the user nobody");
    test::TempDir dir;
    const QString server = dir.mkdir(QStringLiteral("server"));
    const QString root = dir.mkdir(QStringLiteral("share"));
    test::ForcedModesShare share(server, root, nobody->pw_uid, nobody->pw_gid);
    if (!share.skipReason().isEmpty())
        QSKIP(qPrintable(share.skipReason()));
    MV_TRY_VERIFY(share.isMounted());
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), 01755), 0);
    struct stat shown { };
    QCOMPARE(::stat(QFile::encodeName(root).constData(), &shown), 0);
    QCOMPARE(shown.st_mode & 07777, 0777u);

    QCOMPARE(refusalOf([&] { VersionedStore::createMarkerIfMissing(root); }),
        QStringLiteral(
            "Marrowvale keeps no versions in “%1”: others may write in it, and it is not sticky, so "
            "any of them may rename what is in it. Its modes come from how its share is mounted: "
            "chmod changes nothing there. There, no name tells one of your versions from another, "
            "and a run could remove one it should keep. / Have the share mounted so that only you "
            "may write in it (for a Windows or Samba share, uid= set to you and dir_mode=0755 in "
            "its mount options, without noperm), or choose a folder of your own for this backup's "
            "versions, then run the backup again. Nothing was written.")
            .arg(root));
    QCOMPARE(everythingBelow(server), QStringList());

    // Two incremental runs' transfers into the share, the second after the first left its partial folder.
    RunPlan plan;
    plan.targetPath = root;
    plan.writer = WriterIdentity::thisProcess();
    for (const QString& run : { QStringLiteral("first"), QStringLiteral("next") }) {
        QString refused;
        try {
            PartialFolder::prepare(plan);
        } catch (const FileSystemError& error) {
            refused = error.description();
        }
        QVERIFY2(refused.isEmpty(), qPrintable(run + QStringLiteral(" run: ") + refused));
    }
}

// Looking at a destination's versions, as the restore browser does each time it opens, writes nothing there:
// not even on a share whose owners only a file made there can tell (sshfs without idmap). The run's steps
// that write found that out already.
void tst_VersionedStore::lookingAtVersionsWritesNothing()
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("a share showing another owner needs the user nobody");
    test::TempDir dir;
    const QString server = dir.mkdir(QStringLiteral("server"));
    const QString root = dir.mkdir(QStringLiteral("share"));
    test::ForcedOwnerShare share(server, root, nobody->pw_uid, nobody->pw_gid);
    if (!share.skipReason().isEmpty())
        QSKIP(qPrintable(share.skipReason()));
    MV_TRY_VERIFY(share.isMounted());
    const QStringList names = finishedSnapshots(root, { 1, 2 });

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    QVERIFY(watch >= 0
        && ::inotify_add_watch(watch, QFile::encodeName(server).constData(),
               IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)
            >= 0);
    for (int look = 0; look < 3; ++look) {
        QCOMPARE(
            VersionedStore::snapshots(root), QStringList({ root + u'/' + names[1], root + u'/' + names[0] }));
        QCOMPARE(VersionedStore::latestSnapshot(root, std::nullopt), root + u'/' + names[1]);
        QVERIFY(!VersionedStore::listSnapshots(root).namesMayBeExchanged);
    }
    // The file server answered each call before it returned: whatever it did there is already told.
    char events[4096];
    const ssize_t told = ::read(watch, events, sizeof events);
    QCOMPARE(told < 0 ? QStringLiteral("nothing") : QStringLiteral("%1 bytes of changes").arg(told),
        QStringLiteral("nothing"));
}

int main(int argc, char** argv)
{
    // Before any thread exists, so the test can mount volumes of its own.
    test::enterPrivateMountNamespace();
    // A system zone with summer time, whose skipped hour must not hide a snapshot read in another zone.
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    tst_VersionedStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VersionedStore.moc"

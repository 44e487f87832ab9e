#include "engine/place/FolderWalk.h"
#include "engine/place/VolumeProbe.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/restore/RestoreService.h"
#include "engine/restore/RestoreTransfer.h"
#include "engine/rsync/RsyncProcessController.h"
#include "model/AppPaths.h"
#include "model/AppSettings.h"
#include "model/PathValidation.h"
#include "platform/FileDescriptor.h"
#include "platform/VolumeLane.h"
#include "support/ExecutableScript.h"
#include "support/FailureText.h"
#include "support/ForcedModesShare.h"
#include "support/ForcedOwnerShare.h"
#include "support/IgnoringListener.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

// One snapshot of a job's Documents folder, the folder itself, and an empty folder to restore into.
struct RestoreSetup {
    test::TempSupportDir support;
    test::TempDir dir;
    QString root = dir.mkdir(QStringLiteral("backup/2026-12-09_090000"));
    QString source = dir.mkdir(QStringLiteral("home/Documents"));
    QString chosen = dir.mkdir(QStringLiteral("restored"));

    RestoreSetup()
    {
        write(QStringLiteral("notes.txt"), "notes from the backup\n");
        write(QStringLiteral("projects/app/readme.md"), "readme from the backup\n");
        write(QStringLiteral("projects/app/src/main.c"), "int main() { return 0; }\n");
        QFile::link(QStringLiteral("/nowhere/elsewhere.txt"), root + QStringLiteral("/link-out"));
        dir.write(QStringLiteral("backup/2026-12-09_090000-old/x.txt"), "a sibling folder, not the backup\n");
    }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        dir.write(QStringLiteral("backup/2026-12-09_090000/") + relative, bytes);
    }

    RestoreRequest request(const QStringList& relativeItems, bool originalLocations = true) const
    {
        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = root;
        for (const QString& item : relativeItems)
            request.items.append(item.isEmpty() ? root : root + u'/' + item);
        request.targetBase = originalLocations ? QString() : chosen;
        request.useOriginalLocations = originalLocations;
        request.jobName = QStringLiteral("Documents");
        request.sourcePath = source;
        request.destinationName = QStringLiteral("Backup drive");
        return request;
    }

    RestorePlan plan(const RestoreRequest& request) const
    {
        const auto plan = RestoreService::makePlan(request, AppSettings {});
        if (!plan)
            qFatal("no plan: %s", qPrintable(test::describe(plan.error())));
        return *plan;
    }

    QStringList previewLogs() const
    {
        return QDir(AppPaths::logsDirectory())
            .entryList({ QStringLiteral("restore-preview-*") }, QDir::Files);
    }
};

// Runs rsync with the copy's arguments, reading through the backup folder it opened, then discards it.
RsyncOutcome copyWith(const RestorePlan& plan, const RestoreService::RestoreCopy& copy)
{
    RunPlan run;
    run.executable = plan.executable;
    run.environment = plan.environment;
    run.arguments = copy.arguments;
    run.inheritedDescriptors = { copy.source.descriptor() };
    RsyncProcessController controller;
    test::TempDir logs;
    const RsyncOutcome outcome = QCoro::waitFor(
        controller.run(run, logs.filePath(QStringLiteral("restore.log")), [](const RsyncEvent&) {}));
    RestoreService::discard(copy);
    return outcome;
}

// Copies one item as a restore does: its folders first, then rsync with the item's arguments.
RsyncOutcome restore(const RestorePlan& plan, const RestoreItem& item)
{
    if (const auto problem = RestoreService::createTargetFolders(item))
        qFatal("%s", qPrintable(problem->message));
    const auto copy = RestoreService::prepareCopy(item, plan.request.overwriteExisting);
    if (!copy)
        qFatal("%s", qPrintable(copy.error()));
    return copyWith(plan, *copy);
}

// A file's or folder's mode bits and modification time, as `stat` tells them without following a link.
struct Attributes {
    mode_t mode = 0;
    qint64 seconds = 0;

    static Attributes of(const QString& path)
    {
        struct stat status { };
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            qFatal("cannot stat %s", qPrintable(path));
        return { mode_t(status.st_mode & 07777), qint64(status.st_mtim.tv_sec) };
    }
    bool operator==(const Attributes&) const = default;
};

// Sets the mode and the modification time (seconds since the epoch) of `path`.
void setAttributes(const QString& path, mode_t mode, qint64 seconds)
{
    const QByteArray name = QFile::encodeName(path);
    const struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    if (::chmod(name.constData(), mode) != 0 || ::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
        qFatal("cannot set the attributes of %s", qPrintable(path));
}

// `items` as the plan makes them from the backup folder `root`: each notes which folder it is.
QList<RestoreItem> readFrom(QList<RestoreItem> items, const QString& root)
{
    struct stat status { };
    if (::stat(QFile::encodeName(root).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(root));
    for (RestoreItem& item : items) {
        item.backupFolder = root;
        item.backupIdentity = { quint64(status.st_dev), quint64(status.st_ino) };
    }
    return items;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(folder.size() + 1));
    files.sort();
    return files;
}

const QString warning = QStringLiteral("exclamationmark.triangle.fill");

} // namespace

class tst_RestoreService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void itemsAndTheirTargets();
    void argumentVectors_data();
    void argumentVectors();
    void wholeBackupLandsInTheSourceFolderItself();
    void itemsNamedLikeThePartialFolderAreNeverRestored();
    void nestedItemIntoANewChosenFolder();
    void missingChosenFolderIsNeverCreated();
    void keepingKeepsAFileWhereTheBackupHasAFolder_data();
    void keepingKeepsAFileWhereTheBackupHasAFolder();
    void wholeBackupKeepsTheTargetFoldersOwnModeAndTime_data();
    void wholeBackupKeepsTheTargetFoldersOwnModeAndTime();
    void replacingKeepsAFolderWhereTheBackupHoldsALink_data();
    void replacingKeepsAFolderWhereTheBackupHoldsALink();
    void conflictScan_data();
    void conflictScan();
    void theBackupIsReadWithoutFollowingItsLinks();
    void aBackupFolderReplacedAfterThePlanIsNotRead_data();
    void aBackupFolderReplacedAfterThePlanIsNotRead();
    void aCopyReadsTheFolderItOpenedWhateverIsPutAtItsName();
    void aShareShowingAnotherOwnerGivesHerBackupBack_data();
    void aShareShowingAnotherOwnerGivesHerBackupBack();
    void aShareWhoseMountDecidesModesGivesHerBackupBack_data();
    void aShareWhoseMountDecidesModesGivesHerBackupBack();
};

void tst_RestoreService::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected"); // %1 the root, %2 the test folder
    QTest::newRow("nothing selected, even with rsync and the backup gone")
        << "emptyAndRootGone"
        << "Nothing selected | Choose a file or folder from the backup. | (no recovery) | lasting | "
            + warning;
    QTest::newRow("no rsync, before any path check")
        << "noRsync"
        << "rsync not found | Marrowvale needs rsync to restore files. | Install rsync with your package "
           "manager, or choose an executable in Settings → Advanced. | lasting | "
            + warning;
    QTest::newRow("backup folder gone, before any item check")
        << "rootGone"
        << "The backup folder is unavailable | %2/backup/gone is not mounted or was moved. | Reconnect the "
           "destination, then try again. | temporary | externaldrive.badge.xmark";
    QTest::newRow("sibling whose name extends the root's")
        << "sibling"
        << "Restore item is outside the backup | %2/backup/2026-12-09_090000-old/x.txt is not inside %1. | "
           "(no recovery) | lasting | "
            + warning;
    QTest::newRow("outside comes before moved")
        << "outsideAndGone"
        << "Restore item is outside the backup | %2/elsewhere/gone.txt is not inside %1. | (no recovery) | "
           "lasting | "
            + warning;
    QTest::newRow("item moved away")
        << "itemGone"
        << "A selected item has moved | %1/deleted.txt is no longer there. | (no recovery) | temporary | "
            + warning;
    QTest::newRow("chosen folder inside the backup")
        << "chosenInside"
        << "Restore target is inside the backup | Choose a different restore location. Writing inside the "
           "backup would corrupt it. | (no recovery) | lasting | arrow.uturn.backward.circle.badge.xmark";
    QTest::newRow("target is the chosen folder itself")
        << "targetIsChosen"
        << "Restore target is not valid | Choose a folder for the restored items. | (no recovery) | lasting "
           "| "
            + warning;
    QTest::newRow("original locations of a job without a source folder")
        << "noSource"
        << "Restore target is not valid | Choose a folder for the restored items. | (no recovery) | lasting "
           "| "
            + warning;
    QTest::newRow("no chosen folder") << "noChosen"
                                      << "Restore target is not valid | Choose a folder for the restored "
                                         "items. | (no recovery) | lasting | "
            + warning;
}

void tst_RestoreService::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    RestoreSetup setup;
    RestoreRequest request = setup.request({ QStringLiteral("notes.txt") });
    const QString gone = setup.dir.filePath(QStringLiteral("backup/gone"));
    std::optional<test::Mount> hiddenRsync;
    if (situation == u"emptyAndRootGone" || situation == u"noRsync") {
        if (!test::inPrivateMountNamespace())
            QSKIP("hiding rsync needs a private mount namespace (root)");
        hiddenRsync.emplace(test::Mount::bind(
            setup.dir.write(QStringLiteral("not-rsync"), ""), QStringLiteral("/usr/bin/rsync")));
    }
    if (situation == u"emptyAndRootGone") {
        request.items.clear();
        request.rootPath = gone;
    } else if (situation == u"noRsync") {
        request.rootPath = gone;
        request.items = { setup.dir.filePath(QStringLiteral("elsewhere/x.txt")) };
    } else if (situation == u"rootGone") {
        request.rootPath = gone;
        request.items = { setup.dir.filePath(QStringLiteral("elsewhere/x.txt")) };
    } else if (situation == u"sibling") {
        request.items.append(setup.dir.filePath(QStringLiteral("backup/2026-12-09_090000-old/x.txt")));
    } else if (situation == u"outsideAndGone") {
        request.items = { setup.dir.filePath(QStringLiteral("elsewhere/gone.txt")) };
    } else if (situation == u"itemGone") {
        request.items.append(setup.root + QStringLiteral("/deleted.txt"));
    } else if (situation == u"chosenInside") {
        request = setup.request({ QStringLiteral("notes.txt") }, false);
        request.targetBase = setup.root + QStringLiteral("/projects");
    } else if (situation == u"targetIsChosen") {
        // The whole backup of a job whose folder has no name of its own.
        request = setup.request({ QString() }, false);
        request.sourcePath = QStringLiteral("/");
    } else if (situation == u"noSource") {
        request = setup.request({ QString(), QStringLiteral("notes.txt") });
        request.sourcePath.clear();
    } else if (situation == u"noChosen") {
        request = setup.request({ QStringLiteral("notes.txt") }, false);
        request.targetBase = QStringLiteral("  ");
    }

    const auto plan = RestoreService::makePlan(request, AppSettings {});
    QVERIFY(!plan);
    QCOMPARE(test::describe(plan.error()),
        expected.replace(QStringLiteral("%1"), setup.root).replace(QStringLiteral("%2"), setup.dir.path()));
}

void tst_RestoreService::itemsAndTheirTargets()
{
    RestoreSetup setup;
    const QString home = setup.dir.filePath(QStringLiteral("home"));
    const RestorePlan original
        = setup.plan(setup.request({ QString(), QStringLiteral("notes.txt"), QStringLiteral("link-out") }));
    QCOMPARE(original.items,
        readFrom(
            {
                { setup.root, setup.source, home, true, true, home },
                { setup.root + QStringLiteral("/notes.txt"), setup.source + QStringLiteral("/notes.txt"),
                    setup.source, false, false, setup.source },
                // A link is restored as the link it is, not as what it points at.
                { setup.root + QStringLiteral("/link-out"), setup.source + QStringLiteral("/link-out"),
                    setup.source, false, false, setup.source },
            },
            setup.root));
    QCOMPARE(original.environment, PlanBuilder::childEnvironment());
    QCOMPARE(original.executable, QStringLiteral("/usr/bin/rsync"));

    // A backup folder reached through a link is still the whole backup when chosen itself.
    const QString link = setup.dir.filePath(QStringLiteral("latest"));
    QVERIFY(QFile::link(setup.root, link));
    RestoreRequest throughLink = setup.request({});
    throughLink.rootPath = link;
    throughLink.items = { link, link + QStringLiteral("/notes.txt") };
    QCOMPARE(setup.plan(throughLink).items, original.items.first(2));

    const RestorePlan chosen = setup.plan(
        setup.request({ QStringLiteral("projects/app/src/main.c"), QStringLiteral("projects") }, false));
    QCOMPARE(chosen.items,
        readFrom(
            {
                { setup.root + QStringLiteral("/projects/app/src/main.c"),
                    setup.chosen + QStringLiteral("/projects/app/src/main.c"),
                    setup.chosen + QStringLiteral("/projects/app/src"), false, false, setup.chosen },
                { setup.root + QStringLiteral("/projects"), setup.chosen + QStringLiteral("/projects"),
                    setup.chosen, true, false, setup.chosen },
            },
            setup.root));
}

void tst_RestoreService::argumentVectors_data()
{
    QTest::addColumn<RestoreItem>("item");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("kept"); // folders kept where the backup holds a link
    QTest::addColumn<QStringList>("tail");
    const RestoreItem file { "/b/s/docs/a.txt", "/home/u/docs/a.txt", "/home/u/docs", false, false,
        "/home/u" };
    // Only the names the check judged, read from the folder holding the item.
    QTest::newRow("keeping existing files") << file << false << QStringList()
                                            << QStringList { "--ignore-existing", "--from0",
                                                   "--files-from=/run/names", "/b/s/docs/", "/home/u/docs/" };
    QTest::newRow("replacing existing files")
        << file << true << QStringList()
        << QStringList { "--from0", "--files-from=/run/names", "/b/s/docs/", "/home/u/docs/" };
    // The disk holds the program's own folder, which nothing restored may write over.
    const QString support = PathValidation::normalize(AppPaths::supportDirectory());
    QTest::newRow("folder at the top of the disk")
        << RestoreItem { "/b/s/etc", "/etc", "/", true, false, "/" } << true << QStringList()
        << QStringList { PlanBuilder::leftOutArgument(support.mid(1)), "--from0", "--files-from=/run/names",
               "/b/s/", "/" };
    // Each of the backup's top entries by name, never the backup's folder itself, whose mode and time are
    // the shared folder's.
    QTest::newRow("whole backup: its entries into the target itself")
        << RestoreItem { "/b/s", "/home/u/Documents", "/home/u", true, true, "/home/u" } << true
        << QStringList()
        << QStringList { "--from0", "--files-from=/run/names", "/b/s/", "/home/u/Documents/" };
    QTest::newRow("replacing keeps the person's folders")
        << RestoreItem { "/b/s", "/home/u/Documents", "/home/u", true, true, "/home/u" } << true
        << QStringList { "docs", "old/[1]" }
        << QStringList { "--exclude=/docs", R"(--exclude=/old/\[1])", "--from0", "--files-from=/run/names",
               "/b/s/", "/home/u/Documents/" };
}

void tst_RestoreService::argumentVectors()
{
    QFETCH(RestoreItem, item);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, tail);
    const QStringList always { "--times", "--perms", "--links", "--xattrs", "--human-readable",
        "--protect-args", "--info=progress2,name0", "--out-format=XFER %n", "--filter=-p .rsync-partial" };
    QList<KeptFolder> folders;
    for (const QString& name : kept)
        folders.append({ name, StandingItem::Kind::link });
    QCOMPARE(
        RestoreService::arguments(item, overwrite, folders, QStringLiteral("/run/names")), always + tail);
}

void tst_RestoreService::wholeBackupLandsInTheSourceFolderItself()
{
    RestoreSetup setup;
    setup.dir.write(QStringLiteral("home/Documents/made-since.txt"), "newer than the backup\n");
    // What interrupted backups left in their partial folders stays in the backup.
    setup.write(QStringLiteral(".rsync-partial/.notes.txt.Xk3f9a"), "half a temporary file");
    setup.write(QStringLiteral("projects/.rsync-partial/readme.md"), "half a readme");
    RestoreRequest request = setup.request({ QString() });
    request.overwriteExisting = true;
    const RestorePlan plan = setup.plan(request);

    QCOMPARE(restore(plan, plan.items[0]).exitCode, 0);
    QCOMPARE(filesBelow(setup.source),
        (QStringList { "link-out", "made-since.txt", "notes.txt", "projects/app/readme.md",
            "projects/app/src/main.c" }));
    QVERIFY(QFileInfo(setup.source + QStringLiteral("/link-out")).isSymLink());
    QCOMPARE(
        QDir(setup.dir.filePath(QStringLiteral("home"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "Documents" });
}

// A backup may hold a link or a file of the partial folder's name (planted in a shared destination, or
// copied by an earlier version): it is not the person's, and never lands in the target, where the items of
// that name stay as they are.
void tst_RestoreService::itemsNamedLikeThePartialFolderAreNeverRestored()
{
    RestoreSetup setup;
    QVERIFY(QFile::link(
        setup.dir.filePath(QStringLiteral("home")), setup.root + QStringLiteral("/.rsync-partial")));
    setup.write(QStringLiteral("projects/.rsync-partial"), "a file of that name\n");
    const QString theirs = setup.dir.mkdir(QStringLiteral("theirs"));
    QVERIFY(QFile::link(theirs, setup.source + QStringLiteral("/.rsync-partial")));
    RestoreRequest request = setup.request({ QString() });
    request.overwriteExisting = true;
    const RestorePlan plan = setup.plan(request);
    QCOMPARE(RestoreService::filesToWrite(plan.items[0], true), 3);

    const RsyncOutcome outcome = restore(plan, plan.items[0]);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join(u'\n')));
    QCOMPARE(QFileInfo(setup.source + QStringLiteral("/.rsync-partial")).symLinkTarget(), theirs);
    QVERIFY(!QFileInfo::exists(setup.source + QStringLiteral("/projects/.rsync-partial")));
    QCOMPARE(filesBelow(setup.source),
        (QStringList { "link-out", "notes.txt", "projects/app/readme.md", "projects/app/src/main.c" }));
    QCOMPARE(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_RestoreService::nestedItemIntoANewChosenFolder()
{
    RestoreSetup setup;
    const RestorePlan plan = setup.plan(setup.request({ QStringLiteral("projects/app/src/main.c") }, false));

    QCOMPARE(restore(plan, plan.items[0]).exitCode, 0);
    QCOMPARE(filesBelow(setup.chosen), QStringList { "projects/app/src/main.c" });
    QCOMPARE(test::TempDir::read(plan.items[0].targetPath), QByteArray("int main() { return 0; }\n"));
}

void tst_RestoreService::missingChosenFolderIsNeverCreated()
{
    RestoreSetup setup;
    const RestorePlan plan = setup.plan(setup.request({ QStringLiteral("projects/app/src/main.c") }, false));
    QVERIFY(QDir(setup.chosen).removeRecursively());

    const auto problem = RestoreService::createTargetFolders(plan.items[0]);
    QVERIFY(problem);
    QCOMPARE(problem->message, QStringLiteral("The folder %1 is not available.").arg(setup.chosen));
    // Items before this one may have been restored already.
    QCOMPARE(problem->recovery,
        QStringLiteral("Reconnect its drive or choose another folder. Nothing was restored into it."));
    QVERIFY(!QFileInfo::exists(setup.chosen));
}

void tst_RestoreService::keepingKeepsAFileWhereTheBackupHasAFolder_data()
{
    QTest::addColumn<QString>("item"); // empty: the whole backup
    QTest::newRow("whole backup") << "";
    QTest::newRow("one folder") << "projects";
}

// Keeping existing items keeps a file (or a link) where the backup has a folder, as it keeps existing
// files: the restore succeeds, leaves it as it was and restores everything else.
void tst_RestoreService::keepingKeepsAFileWhereTheBackupHasAFolder()
{
    QFETCH(QString, item);
    RestoreSetup setup;
    setup.dir.write(
        QStringLiteral("home/Documents/projects/app"), "a file of mine where the backup has a folder\n");
    QVERIFY(QFile::link(QStringLiteral("/nowhere"), setup.source + QStringLiteral("/projects/.hidden")));
    setup.write(QStringLiteral("projects/.hidden/inside.txt"), "behind a link at the target\n");
    setup.write(QStringLiteral("projects/new/plan.txt"), "not at the target yet\n");
    const RestorePlan plan = setup.plan(setup.request({ item }));

    const RsyncOutcome outcome = restore(plan, plan.items[0]);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join(u'\n')));
    QCOMPARE(test::TempDir::read(setup.source + QStringLiteral("/projects/app")),
        QByteArray("a file of mine where the backup has a folder\n"));
    QCOMPARE(QFileInfo(setup.source + QStringLiteral("/projects/.hidden")).symLinkTarget(),
        QStringLiteral("/nowhere"));
    QCOMPARE(test::TempDir::read(setup.source + QStringLiteral("/projects/new/plan.txt")),
        QByteArray("not at the target yet\n"));
}

void tst_RestoreService::wholeBackupKeepsTheTargetFoldersOwnModeAndTime_data()
{
    QTest::addColumn<int>("backupMode"); // of the backup's folder, a shared one
    QTest::addColumn<bool>("targetThere"); // else the restore makes it
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("a group's folder, replacing") << 02775 << true << true;
    QTest::newRow("a sticky group's folder, keeping") << 03775 << true << false;
    QTest::newRow("a sticky group's folder, into a folder it makes") << 03775 << false << true;
}

// The backup's folder is a shared one (group-writable, set-group-id, sticky): restoring all of it into the
// person's own folder leaves that folder's mode and time as they were (a folder the restore makes gets the
// person's default), while each restored item keeps the backup's, as always.
void tst_RestoreService::wholeBackupKeepsTheTargetFoldersOwnModeAndTime()
{
    QFETCH(int, backupMode);
    QFETCH(bool, targetThere);
    QFETCH(bool, overwrite);
    RestoreSetup setup;
    constexpr qint64 backupTime = 1'600'000'000;
    constexpr qint64 ownTime = 1'700'000'000;
    constexpr qint64 projectsTime = 1'650'000'000;
    setAttributes(setup.root + QStringLiteral("/projects"), 0750, projectsTime);
    setAttributes(setup.root, mode_t(backupMode), backupTime);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Attributes expected { mode_t(0777 & ~mask), 0 };
    if (targetThere) {
        setAttributes(setup.source, 0710, ownTime);
        expected = Attributes::of(setup.source);
    } else {
        QVERIFY(QDir(setup.source).removeRecursively());
    }
    RestoreRequest request = setup.request({ QString() });
    request.overwriteExisting = overwrite;
    const RestorePlan plan = setup.plan(request);

    const RsyncOutcome outcome = restore(plan, plan.items[0]);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join(u'\n')));
    QCOMPARE(test::TempDir::read(setup.source + QStringLiteral("/notes.txt")),
        QByteArray("notes from the backup\n"));
    const Attributes target = Attributes::of(setup.source);
    QCOMPARE(target.mode, expected.mode);
    QVERIFY2(target.seconds != backupTime, "the folder restored into took the backup folder's time");
    QCOMPARE(Attributes::of(setup.source + QStringLiteral("/projects")), (Attributes { 0750, projectsTime }));
    QCOMPARE(setup.previewLogs(), QStringList());
}

void tst_RestoreService::replacingKeepsAFolderWhereTheBackupHoldsALink_data()
{
    QTest::addColumn<QString>("item"); // empty: the whole backup
    QTest::addColumn<bool>("empty"); // the person's folder
    QTest::addColumn<bool>("link"); // what the backup holds: a link, else a file
    QTest::newRow("whole backup, a link where a folder of files is") << "" << false << true;
    QTest::newRow("whole backup, a link where an empty folder is") << "" << true << true;
    QTest::newRow("whole backup, a file where an empty folder is") << "" << true << false;
    QTest::newRow("the link alone, where an empty folder is") << "projects" << true << true;
}

// Replacing never deletes a folder of the person's to put the backup's link or file in its place (rsync
// removes an empty one to make way, and fails on any other): the folder is left out, the rest restored.
void tst_RestoreService::replacingKeepsAFolderWhereTheBackupHoldsALink()
{
    QFETCH(QString, item);
    QFETCH(bool, empty);
    QFETCH(bool, link);
    RestoreSetup setup;
    QVERIFY(QDir(setup.root + QStringLiteral("/projects")).removeRecursively());
    if (link)
        QVERIFY(QFile::link(QStringLiteral("/etc"), setup.root + QStringLiteral("/projects")));
    else
        setup.write(QStringLiteral("projects"), "a file where the person has a folder\n");
    const QString folder = setup.dir.mkdir(QStringLiteral("home/Documents/projects"));
    if (!empty)
        setup.dir.write(QStringLiteral("home/Documents/projects/plan.txt"), "mine\n");
    setup.dir.write(QStringLiteral("home/Documents/notes.txt"), "edited since the backup\n");
    RestoreRequest request = setup.request({ item });
    request.overwriteExisting = true;
    const RestorePlan plan = setup.plan(request);

    const RsyncOutcome outcome = restore(plan, plan.items[0]);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join(u'\n')));
    QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
    QCOMPARE(filesBelow(folder), empty ? QStringList() : QStringList { "plan.txt" });
    if (item.isEmpty())
        QCOMPARE(test::TempDir::read(setup.source + QStringLiteral("/notes.txt")),
            QByteArray("notes from the backup\n"));
    QCOMPARE(RestoreService::keptFolders(plan.items[0], true),
        (QList<KeptFolder> {
            { QStringLiteral("projects"), link ? StandingItem::Kind::link : StandingItem::Kind::file } }));
    QCOMPARE(RestoreService::keptFolders(plan.items[0], false), QList<KeptFolder>());
}

void tst_RestoreService::conflictScan_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("expected"); // "name", or "name: what the backup holds there"
    QTest::addColumn<QString>("note"); // %1 the root, %2 the rsync executable; empty for none
    const QString incomplete = QStringLiteral("The check for files that would be replaced could not be "
                                              "completed. %1 Files it did not reach are not listed; Keep "
                                              "Existing leaves every file already there as it is.");
    const QStringList changed { "app/café.txt", R"(app/d\#303.txt)", "app/readme.md", "notes.txt" };
    QTest::newRow("nothing at the target") << "empty" << QStringList() << QString();
    QTest::newRow("only what would be replaced") << "changed" << changed << QString();
    // Files that vanish from the backup during the check are not restored, so they replace nothing.
    QTest::newRow("files vanished during the dry run") << "vanished" << changed << QString();
    QTest::newRow("a dry run ends with an rsync error")
        << "itemGone" << changed
        << incomplete.arg(
               "Marrowvale could not read “%1/deleted.txt” in the backup: no such file or directory.");
    QTest::newRow("rsync cannot start")
        << "notExecutable" << QStringList() << incomplete.arg("%2 is not executable.");
    // A link in the backup (one another user planted in a shared folder) would take the place of a file.
    QTest::newRow("a link in the backup where a file is")
        << "link"
        << QStringList { "app/café.txt", R"(app/d\#303.txt)", "app/readme.md: link to /etc/passwd",
               "notes.txt" }
        << QString();
    // Where a folder of the person's stands, replacing keeps it: the check says so, apart from the names.
    QTest::newRow("a link in the backup where a folder is")
        << "linkOverFolder" << QStringList { "notes.txt" }
        << "Your folder “app” will be kept: the backup holds a link there, and a restore never deletes a "
           "folder to put something else in its place.";
}

void tst_RestoreService::conflictScan()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);
    RestoreSetup setup;
    setup.write(QStringLiteral("deleted.txt"), "about to go\n");
    setup.write(QStringLiteral("projects/app/café.txt"), "a name rsync escapes\n");
    // Looks like an escape, so rsync escapes its backslash: decoded twice, it would name another file.
    setup.write(QStringLiteral(R"(projects/app/d\#303.txt)"), "a name that must stay as it is\n");
    RestorePlan plan = setup.plan(setup.request(
        { QStringLiteral("projects/app"), QStringLiteral("deleted.txt"), QStringLiteral("notes.txt") }));
    if (situation != u"empty") {
        // Files that differ, one that is identical, and a folder already there.
        setup.dir.write(QStringLiteral("home/Documents/projects/app/readme.md"), "edited since the backup\n");
        setup.dir.write(QStringLiteral("home/Documents/projects/app/café.txt"), "edited since the backup\n");
        setup.dir.write(
            QStringLiteral(R"(home/Documents/projects/app/d\#303.txt)"), "edited since the backup\n");
        setup.dir.write(QStringLiteral("home/Documents/notes.txt"), "edited since the backup\n");
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/cp"),
                     { QStringLiteral("-p"), setup.root + QStringLiteral("/deleted.txt"), setup.source }),
            0);
    }
    if (situation == u"itemGone")
        QVERIFY(QFile::remove(setup.root + QStringLiteral("/deleted.txt")));
    if (situation == u"notExecutable")
        plan.executable = setup.dir.write(QStringLiteral("plain-file"), "not a program");
    if (situation == u"vanished")
        plan.executable
            = test::executableScript(setup.dir, QStringLiteral("rsync"), "/usr/bin/rsync \"$@\"; exit 24");
    if (situation == u"link") {
        QVERIFY(QFile::remove(setup.root + QStringLiteral("/projects/app/readme.md")));
        QVERIFY(QFile::link(
            QStringLiteral("/etc/passwd"), setup.root + QStringLiteral("/projects/app/readme.md")));
    }
    if (situation == u"linkOverFolder") {
        QVERIFY(QDir(setup.root + QStringLiteral("/projects/app")).removeRecursively());
        QVERIFY(QFile::link(QStringLiteral("/etc"), setup.root + QStringLiteral("/projects/app")));
        plan = setup.plan(setup.request({ QStringLiteral("projects/app"), QStringLiteral("notes.txt") }));
    }

    const RestoreCheck check = QCoro::waitFor(RestoreService::scanConflicts(plan, VolumeLane::shared()));
    QStringList described;
    for (const ReplacedItem& item : check.replaced) {
        QVERIFY2(!item.owner, qPrintable(item.name));
        described.append(
            item.kind == StandingItem::Kind::link ? item.name + ": link to " + item.linkTarget : item.name);
    }
    QCOMPARE(described, expected);
    const QString filled = QString(note)
                               .replace(QStringLiteral("%1"), setup.root)
                               .replace(QStringLiteral("%2"), plan.executable);
    QCOMPARE(check.note.value_or(QString()), filled);
    QCOMPARE(check.asks(), !expected.isEmpty() || !note.isEmpty());
    QCOMPARE(setup.previewLogs(), QStringList());
    QCOMPARE(QDir(QDir::tempPath()).entryList({ QStringLiteral("marrowvale-restore-*") }, QDir::Files),
        QStringList());
}

// What the check tells of an item in the backup is the item's own: a link is read as the link it is, and a
// name below a link (one swapped in after the dry run) is never reached through it.
void tst_RestoreService::theBackupIsReadWithoutFollowingItsLinks()
{
    RestoreSetup setup;
    const QString elsewhere = setup.dir.mkdir(QStringLiteral("elsewhere"));
    setup.dir.write(QStringLiteral("elsewhere/readme.md"), "not in the backup\n");
    QVERIFY(QDir(setup.root + QStringLiteral("/projects")).removeRecursively());
    QVERIFY(QFile::link(elsewhere, setup.root + QStringLiteral("/projects")));

    QCOMPARE(ReplacedItem::inBackup(setup.root, QStringLiteral("projects/readme.md")), std::nullopt);
    const std::optional<ReplacedItem> link = ReplacedItem::inBackup(setup.root, QStringLiteral("projects"));
    QVERIFY(link);
    QCOMPARE(link->kind, StandingItem::Kind::link);
    QCOMPARE(link->linkTarget, elsewhere);
    QCOMPARE(link->owner, std::nullopt);
    const std::optional<ReplacedItem> file = ReplacedItem::inBackup(setup.root, QStringLiteral("notes.txt"));
    QVERIFY(file);
    QCOMPARE(file->kind, StandingItem::Kind::file);
    QCOMPARE(file->linkTarget, QString());
}

// Whatever stands at the backup folder's name once the plan has checked it, if it is not that folder, no
// item reads it: its copy is refused before anything is written, saying what happened.
void tst_RestoreService::aBackupFolderReplacedAfterThePlanIsNotRead_data()
{
    QTest::addColumn<QString>("putThere"); // after the backup folder was moved aside; "" for nothing
    QTest::addColumn<QString>("said"); // %1 the backup folder
    const QString notAFolder
        = QStringLiteral("Something other than a folder now stands at %1, where the backup was. Nothing more "
                         "is read from it.");
    QTest::newRow("removed")
        << QString() << "The backup was removed: %1 is no longer there. Nothing more is read from it.";
    QTest::newRow("another folder")
        << "folder"
        << "The backup folder %1 is no longer the folder Marrowvale checked: another folder was put at its "
           "name since, and nothing more is read from it. Choose the backup again to restore the rest.";
    QTest::newRow("a link to the folder checked") << "link" << notAFolder;
    QTest::newRow("a file") << "file" << notAFolder;
}

void tst_RestoreService::aBackupFolderReplacedAfterThePlanIsNotRead()
{
    QFETCH(QString, putThere);
    QFETCH(QString, said);
    RestoreSetup setup;
    const RestorePlan plan = setup.plan(setup.request({ QString(), QStringLiteral("projects") }));
    const QString aside = setup.root + QStringLiteral("-aside");
    QVERIFY(QDir().rename(setup.root, aside));
    if (putThere == u"folder")
        setup.write(QStringLiteral("notes.txt"), "not the backup's\n");
    if (putThere == u"link")
        QVERIFY(QFile::link(aside, setup.root));
    if (putThere == u"file")
        setup.dir.write(QStringLiteral("backup/2026-12-09_090000"), "a file\n");

    for (const RestoreItem& item : plan.items) {
        const auto copy = RestoreService::prepareCopy(item, true);
        QVERIFY(!copy);
        QCOMPARE(copy.error(), said.arg(setup.root));
    }
    QCOMPARE(filesBelow(setup.source), QStringList());
    QCOMPARE(QDir(QDir::tempPath()).entryList({ QStringLiteral("marrowvale-restore-*") }, QDir::Files),
        QStringList());
}

// A copy that has started reads the backup folder it opened, even once another folder stands at its name.
void tst_RestoreService::aCopyReadsTheFolderItOpenedWhateverIsPutAtItsName()
{
    RestoreSetup setup;
    RestoreRequest request = setup.request({ QString() });
    request.overwriteExisting = true;
    const RestorePlan plan = setup.plan(request);
    const auto copy = RestoreService::prepareCopy(plan.items[0], true);
    if (!copy)
        QFAIL(qPrintable(copy.error()));
    QVERIFY(QDir().rename(setup.root, setup.root + QStringLiteral("-aside")));
    setup.write(QStringLiteral("notes.txt"), "not the backup's\n");
    setup.write(QStringLiteral("planted.desktop"), "not the backup's\n");

    const RsyncOutcome outcome = copyWith(plan, *copy);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join(u'\n')));
    QCOMPARE(filesBelow(setup.source),
        (QStringList { "link-out", "notes.txt", "projects/app/readme.md", "projects/app/src/main.c" }));
    QCOMPARE(test::TempDir::read(setup.source + QStringLiteral("/notes.txt")),
        QByteArray("notes from the backup\n"));
}

// On a share that shows every file as another user's (sshfs without idmap), owners tell nothing: a restore
// gives her whole backup back, from a folder of hers the group may write in and from a backup folder in a
// folder the group may write in, and tells her what the share cannot show. No run has asked the share what
// it shows, and neither the restore nor its check makes anything in the backup to find out.
void tst_RestoreService::aShareShowingAnotherOwnerGivesHerBackupBack_data()
{
    QTest::addColumn<QString>("shared"); // the folder the group may write in, in the share
    QTest::newRow("a folder of the backup") << "backup/d";
    QTest::newRow("the folder holding the backup") << "";
}

void tst_RestoreService::aShareShowingAnotherOwnerGivesHerBackupBack()
{
    QFETCH(QString, shared);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("a share showing another owner needs the user nobody");
    test::TempDir dir;
    const QString server = dir.mkdir(QStringLiteral("server"));
    dir.write(QStringLiteral("server/backup/d/f0.txt"), "zero");
    dir.write(QStringLiteral("server/backup/d/f1.txt"), "one");
    dir.write(QStringLiteral("server/backup/notes.txt"), "notes");
    const QString writable = shared.isEmpty() ? server : server + u'/' + shared;
    QVERIFY(::chmod(QFile::encodeName(writable).constData(), 02775) == 0);
    const QString share = dir.mkdir(QStringLiteral("share"));
    const uid_t shownOwner = nobody->pw_uid;
    test::ForcedOwnerShare mounted(server, share, shownOwner, nobody->pw_gid);
    if (!mounted.skipReason().isEmpty())
        QSKIP(qPrintable(mounted.skipReason()));
    MV_TRY_VERIFY(mounted.isMounted());
    QCOMPARE(QFileInfo(share + QStringLiteral("/backup/d/f0.txt")).ownerId(), shownOwner);

    const QString home = dir.mkdir(QStringLiteral("home/Documents"));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    for (const QString& folder : { server, server + QStringLiteral("/backup") })
        QVERIFY(watch >= 0
            && ::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                   IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO)
                >= 0);
    RestoreRequest request;
    request.rootPath = share + QStringLiteral("/backup");
    request.items = { request.rootPath };
    request.useOriginalLocations = true;
    request.sourcePath = home;
    request.jobName = QStringLiteral("Documents");
    const auto plan = RestoreService::makePlan(request, AppSettings {});
    if (!plan)
        QFAIL(qPrintable(test::describe(plan.error())));
    const qint64 files = RestoreService::filesToWrite(plan->items.first(), false);
    const RestoreCheck check = QCoro::waitFor(RestoreService::scanConflicts(*plan, VolumeLane::shared()));
    QCOMPARE(check.note, std::nullopt);
    test::ManualClock clock;
    RestoreTransfer transfer(
        *plan, plan->items.first(), files, dir.filePath(QStringLiteral("restore.log")), clock);
    test::IgnoringListener listener;
    const TransferOutcome outcome = *test::waitForOutcome(transfer.run(listener)).value;

    QCOMPARE(outcome.failure, std::nullopt);
    QCOMPARE(outcome.warnings, QStringList());
    // The file server answered each call before it returned: whatever it did there is already told.
    char events[4096];
    const ssize_t told = ::read(watch, events, sizeof events);
    QCOMPARE(told < 0 ? QStringLiteral("nothing") : QStringLiteral("%1 bytes of changes").arg(told),
        QStringLiteral("nothing"));
    QCOMPARE(filesBelow(home), (QStringList { "d/f0.txt", "d/f1.txt", "notes.txt" }));
    QCOMPARE(test::TempDir::read(home + QStringLiteral("/d/f1.txt")), QByteArray("one"));
    QCOMPARE(files, 3);
    QVERIFY2(
        outcome.notes.contains(QStringLiteral(
            "The backup's volume shows every file as another user's, so Marrowvale could not tell your "
            "files from what others may have put there: everything in the backup was restored. A volume "
            "that shows owners (sshfs with -o idmap=user, for instance) lets a restore leave out what is "
            "not yours.")),
        qPrintable(outcome.notes.join(u'\n')));
}

// On a share whose mount decides every mode (bindfs --perms, as a share mounted with dir_mode=0777), a
// chmod succeeds and changes nothing: no folder there can be made hers alone, and anyone who may write on the
// share may change what it holds whatever a restore does. Her backup is restored whole, saying so; what the
// share shows as plainly another user's is still left out. The share's 0777 is no mode the backup kept:
// what is restored gets her usual modes. The check counts what the restore brings.
void tst_RestoreService::aShareWhoseMountDecidesModesGivesHerBackupBack_data()
{
    QTest::addColumn<bool>("ownersShown"); // else every file shows as nobody's
    QTest::addColumn<bool>("probed"); // by a run's first step, before the restore
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("notes");
    const QString modes = QStringLiteral(
        "The backup's share decides the modes of its folders by how it is mounted, so Marrowvale could not "
        "make your folders in the backup yours alone before it read them: anyone who may write on that "
        "share could have changed what was restored.");
    const QString owners = QStringLiteral(
        "The backup's volume shows every file as another user's, so Marrowvale could not tell your files "
        "from what others may have put there: everything in the backup was restored. A volume that shows "
        "owners (sshfs with -o idmap=user, for instance) lets a restore leave out what is not yours.");
    const QStringList leftOut { QStringLiteral(
        "“d/theirs.txt” in the backup belongs to nobody, not to you, and was not restored: from a folder "
        "others may write in, a restore brings back only your own files.") };
    const QStringList hers { "d/f0.txt", "notes.txt" };
    QTest::newRow("owners shown") << true << false << hers << leftOut << QStringList { modes };
    QTest::newRow("owners shown, after a run probed the share")
        << true << true << hers << leftOut << QStringList { modes };
    QTest::newRow("every file shown as nobody's")
        << false << false << QStringList { "d/f0.txt", "d/theirs.txt", "notes.txt" } << QStringList()
        << QStringList { modes, owners };
}

void tst_RestoreService::aShareWhoseMountDecidesModesGivesHerBackupBack()
{
    QFETCH(bool, ownersShown);
    QFETCH(bool, probed);
    QFETCH(QStringList, restored);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, notes);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("another user's file needs the user nobody");
    if (::geteuid() != 0)
        QSKIP("another user's file in the backup is made by root");
    test::TempDir dir;
    const QString server = dir.mkdir(QStringLiteral("server"));
    dir.write(QStringLiteral("server/backup/d/f0.txt"), "zero");
    dir.write(QStringLiteral("server/backup/notes.txt"), "notes");
    const QString theirs = dir.write(QStringLiteral("server/backup/d/theirs.txt"), "theirs");
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const QString share = dir.mkdir(QStringLiteral("share"));
    std::optional<test::ForcedModesShare> mounted;
    if (ownersShown)
        mounted.emplace(server, share);
    else
        mounted.emplace(server, share, nobody->pw_uid, nobody->pw_gid);
    if (!mounted->skipReason().isEmpty())
        QSKIP(qPrintable(mounted->skipReason()));
    MV_TRY_VERIFY(mounted->isMounted());
    const QString backup = share + QStringLiteral("/backup");
    QCOMPARE(::chmod(QFile::encodeName(backup).constData(), 0755), 0);
    QCOMPARE(QFileInfo(backup).permissions() & QFile::WriteOther, QFile::WriteOther);
    if (probed) {
        const FileDescriptor folder = FolderWalk::start(share);
        QCOMPARE(VolumeProbe::of(folder.get()).modesStick, false);
    }

    // The person's usual modes for new files, whatever the test was started with.
    const mode_t usual = ::umask(022);
    const auto restoreMask = qScopeGuard([usual] { ::umask(usual); });
    const QString home = dir.mkdir(QStringLiteral("home/Documents"));
    RestoreRequest request;
    request.rootPath = backup;
    request.items = { backup };
    request.useOriginalLocations = true;
    request.sourcePath = home;
    request.jobName = QStringLiteral("Documents");
    const auto plan = RestoreService::makePlan(request, AppSettings {});
    if (!plan)
        QFAIL(qPrintable(test::describe(plan.error())));
    const qint64 files = RestoreService::filesToWrite(plan->items.first(), false);
    test::ManualClock clock;
    RestoreTransfer transfer(
        *plan, plan->items.first(), files, dir.filePath(QStringLiteral("restore.log")), clock);
    test::IgnoringListener listener;
    const TransferOutcome outcome = *test::waitForOutcome(transfer.run(listener)).value;

    QCOMPARE(outcome.failure, std::nullopt);
    QCOMPARE(filesBelow(home), restored);
    QCOMPARE(test::TempDir::read(home + QStringLiteral("/d/f0.txt")), QByteArray("zero"));
    QCOMPARE(files, restored.size());
    QCOMPARE(outcome.warnings, warnings);
    QCOMPARE(outcome.notes, notes);
    QCOMPARE(Attributes::of(home + QStringLiteral("/d")).mode, mode_t(0755));
    QCOMPARE(Attributes::of(home + QStringLiteral("/notes.txt")).mode, mode_t(0644));
}

int main(int argc, char** argv)
{
    // Before any thread exists, so that rsync can be hidden from the planner.
    test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    // A temporary folder of this test's own: what a restore leaves there is this test's alone to see.
    const QTemporaryDir temporary;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    tst_RestoreService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RestoreService.moc"

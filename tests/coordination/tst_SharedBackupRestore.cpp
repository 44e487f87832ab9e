#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FilesBelow.h"
#include "support/IntegrationTimeout.h"
#include "support/OrdinaryUser.h"
#include "support/PrivilegedHelper.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

// Restores from a backup in a folder shared with the group, as a member of the group who wants to take
// something of hers would meet them: he renames her snapshot aside and puts another folder at its name at
// the moment her restore starts copying, and he adds files and links of his to her backup. Started as root,
// the test runs as marrowvale-test, with marrowvale-other as the other member; real rsync, behind a stand-in
// that lets the test act as each copy starts.

using namespace mv;

using Harness = mv::test::CoordinatorHarness;
using mv::test::TempDir;
namespace PrivilegedHelper = mv::test::PrivilegedHelper;

namespace {

const QString otherUser = QLatin1String(mv::test::TestUsers::otherUser);
const QString sharedGroup = QLatin1String(mv::test::TestUsers::sharedGroup);

// A folder of root's and the group's, "shared", in a temporary folder any user may pass through, with
// `mode` (not sticky: any member may rename what is in it). What the other user put there goes with it.
struct SharedFolder {
    TempDir nas;
    bool given = false;

    SharedFolder()
    {
        QFile::setPermissions(nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        nas.mkdir("shared");
    }
    ~SharedFolder()
    {
        if (given)
            PrivilegedHelper::run({ QStringLiteral("rm"), QStringLiteral("-rf"), path() });
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    bool give(int mode)
    {
        given = true;
        return PrivilegedHelper::setOwner(path(), QStringLiteral("root"), sharedGroup, mode);
    }
    QString path() const { return nas.filePath("shared"); }
    QString file(const QString& name) const { return path() + u'/' + name; }
    // Writes `content` at `relative` as this user, making the folders on the way.
    void write(const QString& relative, const QByteArray& content) const
    {
        nas.write("shared/" + relative, content);
    }
};

// What the other user did with the shell command `script`, given `arguments` as $1, $2…: an empty string
// when it succeeded, else what it said.
QString runAs(const QString& user, const QString& script, const QStringList& arguments)
{
    const PrivilegedHelper::Outcome ran = PrivilegedHelper::runAs(user,
        QStringList { QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh") } + arguments);
    return ran.succeeded() ? QString() : QString::fromLocal8Bit(ran.output) + QStringLiteral(" (failed)");
}

// The files below `folder`, at any depth, relative to it, in order.
QStringList filesBelow(const QString& folder)
{
    QStringList files = mv::test::filesBelow(folder);
    for (QString& file : files)
        file = file.mid(folder.size() + 1);
    files.sort();
    return files;
}

QString errorOf(const BackupRunRecord& row)
{
    return row.errorSummary.value_or(QStringLiteral("none"));
}

RestoreRequest requestFor(const QString& root, const QStringList& items, const QString& chosen)
{
    RestoreRequest request;
    request.jobID = QUuid::createUuid();
    request.destinationID = QUuid::createUuid();
    request.rootPath = root;
    request.items = items;
    request.targetBase = chosen;
    request.useOriginalLocations = false;
    request.jobName = "Docs";
    request.sourcePath = "/home/someone/Documents";
    request.destinationName = "Shared";
    return request;
}

// Lets the group write in `path`, a folder of this user's, as a folder made under the umask 002 is.
bool shareWithGroup(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 02775) == 0;
}

// The mode bits of `path`.
mode_t modeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// What the other member puts at the name of the snapshot being restored.
enum class SwappedIn { hisFolder, herEarlierSnapshot };
// When: as the restore's (only) copy starts, or as the first of its two items is copied, before the second.
enum class Moment { asTheCopyStarts, betweenItems };

} // namespace

Q_DECLARE_METATYPE(SwappedIn)
Q_DECLARE_METATYPE(mode_t)
Q_DECLARE_METATYPE(Moment)

class tst_SharedBackupRestore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<RunKey>(); }

    // Another member renames the snapshot she restores aside and puts a folder at its name (one of his, or
    // her earlier snapshot) once the restore has checked it. A copy under way reads the snapshot it checked;
    // an item that starts later finds another folder there and stops before it writes, saying so. Nothing
    // of the folder put there reaches her.
    void aSnapshotSwappedAfterTheCheckIsNeverRead_data()
    {
        QTest::addColumn<SwappedIn>("swappedIn");
        QTest::addColumn<Moment>("moment");
        QTest::newRow("his folder as the copy starts") << SwappedIn::hisFolder << Moment::asTheCopyStarts;
        QTest::newRow("her earlier snapshot as the copy starts")
            << SwappedIn::herEarlierSnapshot << Moment::asTheCopyStarts;
        QTest::newRow("his folder between two items") << SwappedIn::hisFolder << Moment::betweenItems;
        QTest::newRow("her earlier snapshot between two items")
            << SwappedIn::herEarlierSnapshot << Moment::betweenItems;
    }
    void aSnapshotSwappedAfterTheCheckIsNeverRead()
    {
        QFETCH(SwappedIn, swappedIn);
        QFETCH(Moment, moment);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder folder;
        QVERIFY(folder.give(02775));
        const QString chosen = "2026-12-02_100000";
        const QString earlier = "2026-12-01_100000";
        for (const auto& [snapshot, version] :
            { std::pair { earlier, QByteArray("old ") }, std::pair { chosen, QByteArray() } }) {
            folder.write(snapshot + "/d/f1.txt", version + "one");
            folder.write(snapshot + "/d/f2.txt", version + "two");
            folder.write(snapshot + "/notes.txt", version + "notes");
        }
        const QString his = folder.file("his");
        QCOMPARE(
            runAs(otherUser,
                "umask 022 && mkdir -p \"$1/d\" && printf one > \"$1/d/f1.txt\" && printf his > "
                "\"$1/d/f2.txt\" && printf evil > \"$1/d/evil.desktop\" && printf his > \"$1/notes.txt\"",
                { his }),
            QString());
        const QString put = swappedIn == SwappedIn::hisFolder ? his : folder.file(earlier);

        Harness h;
        const QString restored = h.files.mkdir("Restored");
        // The copy into "Restored" (two items) or "Docs" (the whole snapshot) waits for the test first.
        const QString receiving = moment == Moment::betweenItems ? "Restored" : "Documents";
        h.rsync.setBehaviour(receiving,
            "if [ $n = 1 ]; then " + mv::test::ScriptedRsync::markReached("started") + "; "
                + mv::test::ScriptedRsync::holdUntilReleased() + "; fi");
        const QString root = folder.file(chosen);
        const QStringList items = moment == Moment::betweenItems
            ? QStringList { root + "/d", root + "/notes.txt" }
            : QStringList { root };
        h.restores.performRestore(requestFor(root, items, restored));
        MV_TRY_VERIFY(h.rsync.hasReached(receiving, "started") || h.recorded == 1);
        QVERIFY2(h.rsync.hasReached(receiving, "started"), qPrintable(errorOf(h.rows().front())));
        QCOMPARE(runAs(otherUser, "mv \"$1\" \"$1.aside\" && mv \"$2\" \"$1\"", { root, put }), QString());
        h.rsync.release(receiving);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        if (moment == Moment::asTheCopyStarts) {
            QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
            const QString documents = restored + "/Documents";
            QCOMPARE(filesBelow(documents), (QStringList { "d/f1.txt", "d/f2.txt", "notes.txt" }));
            QCOMPARE(TempDir::read(documents + "/d/f1.txt"), QByteArray("one"));
            QCOMPARE(TempDir::read(documents + "/d/f2.txt"), QByteArray("two"));
            QCOMPARE(TempDir::read(documents + "/notes.txt"), QByteArray("notes"));
            return;
        }
        // The first item was read from the snapshot checked; the second finds another folder there.
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(errorOf(row),
            QStringLiteral("The backup folder %1 is no longer the folder Marrowvale checked: another folder "
                           "was put at its name since, and nothing more is read from it. Choose the backup "
                           "again to restore the rest.")
                .arg(root));
        QCOMPARE(filesBelow(restored), (QStringList { "d/f1.txt", "d/f2.txt" }));
        QCOMPARE(TempDir::read(restored + "/d/f1.txt"), QByteArray("one"));
        QCOMPARE(TempDir::read(restored + "/d/f2.txt"), QByteArray("two"));
    }

    // A restore started after another member put a folder of his at the name of her snapshot stops before
    // it writes: it names the folder and whose it is.
    void anotherUsersFolderAtTheSnapshotsNameIsNotRestored()
    {
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder folder;
        QVERIFY(folder.give(02775));
        const QString root = folder.file("2026-12-02_100000");
        QCOMPARE(runAs(otherUser, "umask 022 && mkdir \"$1\" && printf evil > \"$1/evil.desktop\"", { root }),
            QString());
        Harness h;
        const QString restored = h.files.mkdir("Restored");
        const RestoreRequest request = requestFor(root, { root }, restored);
        QCOMPARE(QCoro::waitFor(h.restores.restoreRequiredConfirmation(request)), RestoreCheck {});
        QList<CoordinatorIssue> issues;
        connect(&h.restores, &RestoreCoordinator::issueRaised, this,
            [&issues](const CoordinatorIssue& issue) { issues.append(issue); });
        h.restores.performRestore(request);
        MV_TRY_COMPARE(issues.size(), 1);
        QCOMPARE(issues.front().message,
            QStringLiteral(
                "The backup folder %1 belongs to %2, not to you, in a folder where others may put "
                "folders: Marrowvale restores only from a backup folder of yours there. Nothing was "
                "restored from it.")
                .arg(root, otherUser));
        QCOMPARE(filesBelow(restored), QStringList());
    }

    // What another member put in her backup, at its top (his key, a link to a system file) and in a folder
    // of hers the group may write in, is left out of her whole restore, whether she keeps or replaces what
    // she has: the check says so before she answers, and the restore, which brings everything of hers,
    // names it again. In a sticky folder, too: anyone of the group may add an entry there. Its figures count
    // what it brings.
    void whatOthersPutInTheBackupStaysOut_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("group's folder, keeping") << 02775 << false;
        QTest::newRow("group's folder, replacing") << 02775 << true;
        QTest::newRow("sticky folder, keeping") << 03775 << false;
    }
    void whatOthersPutInTheBackupStaysOut()
    {
        QFETCH(int, mode);
        QFETCH(bool, overwrite);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder folder;
        QVERIFY(folder.give(mode));
        // Her backup, as her runs left it: folders of hers that the group may write in, as a source folder
        // made with the umask 002 is copied.
        const QString backup = folder.file("Docs");
        folder.write("Docs/a.txt", "alpha");
        folder.write("Docs/docs/x.txt", "ex");
        QVERIFY(shareWithGroup(backup));
        QVERIFY(shareWithGroup(backup + "/docs"));
        QCOMPARE(runAs(otherUser,
                     "umask 022 && printf 'his key' > \"$1/key.txt\" && ln -s /etc/shadow \"$1/shadow\" && "
                     "printf evil > \"$1/docs/evil.desktop\"",
                     { backup }),
            QString());
        Harness h;
        const QString documents = h.files.mkdir("Documents");
        h.files.write("Documents/shadow", "her own file of that name");

        RestoreRequest request = requestFor(backup, { backup }, QString());
        request.useOriginalLocations = true;
        request.sourcePath = documents;
        request.overwriteExisting = overwrite;
        const QString told = "“docs/evil.desktop” in the backup belongs to %1, not to you, and %2 restored: "
                             "from a folder others may write in, a restore brings back only your own files. "
                             "2 more items of other users %3 left out the same way.";
        const RestoreCheck check = QCoro::waitFor(h.restores.restoreRequiredConfirmation(request));
        QCOMPARE(check.replaced, QList<ReplacedItem>());
        QCOMPARE(check.note, told.arg(otherUser, "will not be", "will be"));

        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        // Then what it did to read her folders safely.
        const QString leftOut = told.arg(otherUser, "was not", "were");
        QCOMPARE(errorOf(row).left(leftOut.size()), leftOut);
        QCOMPARE(row.filesCopied, qint64(2));
        // The figures count what the restore brings, not what it leaves out.
        QCOMPARE(h.restores.restore()->progress.filesTotal, qint64(2));
        QCOMPARE(h.restores.restore()->progress.filesCompleted, qint64(2));
        QCOMPARE(filesBelow(documents), (QStringList { "a.txt", "docs/x.txt", "shadow" }));
        QCOMPARE(TempDir::read(documents + "/shadow"), QByteArray("her own file of that name"));
        QVERIFY(!QFileInfo(documents + "/shadow").isSymLink());
        QVERIFY(
            QString::fromUtf8(TempDir::read(*row.logPath))
                .contains(QStringLiteral("Not restored: “key.txt”, which belongs to %1.").arg(otherUser)));
    }

    // A folder of root's that the group may write in, not sticky, is one whose entries any member may rename
    // while they are read, and that she cannot make hers alone: nothing is read from it, and she is told why.
    // As the backup folder itself, nothing is restored; as a folder in her backup, all else is.
    void aFolderOthersMayRenameInIsNotRead_data()
    {
        QTest::addColumn<QString>("folder"); // root's, in the shared folder
        QTest::newRow("the backup folder") << QString();
        QTest::newRow("a folder in her backup") << "Docs/team";
    }
    void aFolderOthersMayRenameInIsNotRead()
    {
        QFETCH(QString, folder);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder shared;
        shared.write("Docs/a.txt", "alpha");
        shared.write("Docs/team/t.txt", "team");
        const QString backup = folder.isEmpty() ? shared.path() : shared.file("Docs");
        if (folder.isEmpty())
            QVERIFY(shared.give(02775));
        else
            QVERIFY(shared.given = PrivilegedHelper::setOwner(
                        shared.file(folder), QStringLiteral("root"), sharedGroup, 02775));
        Harness h;
        const QString restored = h.files.mkdir("Restored");
        h.restores.performRestore(requestFor(backup, { backup }, restored));
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        if (folder.isEmpty()) {
            QCOMPARE(row.result, RunResult::failed);
            QCOMPARE(errorOf(row),
                QStringLiteral(
                    "Nothing is restored from the backup folder %1: it belongs to root, and others "
                    "may rename what it holds while it is read.")
                    .arg(backup));
            QCOMPARE(filesBelow(restored), QStringList());
            return;
        }
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(errorOf(row),
            QStringLiteral("“team” in the backup was not restored: it belongs to root, and others may rename "
                           "what it holds while it is read."));
        QCOMPARE(filesBelow(restored + "/Documents"), QStringList { "a.txt" });
    }

    // Below the backup folder she restores, in folders of hers the group may write in, the other member acts
    // as her copy starts: he swaps a folder or a file of hers for his look-alike, or adds a file of his. Her
    // folders were made hers alone before they were judged, so nothing he does then reaches her: every file
    // she gets is hers with her bytes, and she is told her folders were made hers alone.
    void aSwapBelowTheBackupNeverReachesHer_data()
    {
        QTest::addColumn<int>("mode"); // of the shared folder holding her backup
        QTest::addColumn<QString>("item"); // in the backup; "" for the whole backup
        QTest::addColumn<QString>(
            "swap"); // what he does as the copy starts; $1 her backup, $2 his look-alike
        const QString folder = "mv \"$1/d\" \"$1/d.aside\" && mv \"$2\" \"$1/d\"";
        const QString file = "mv \"$1/d/f1.txt\" \"$1/d/f1.aside\" && mv \"$2/f1.txt\" \"$1/d/f1.txt\"";
        const QString inner = "mv \"$1/d/sub\" \"$1/d/sub.aside\" && mv \"$2/sub\" \"$1/d/sub\"";
        const QString added = "cp \"$2/BOB-evil.desktop\" \"$1/d/\"";
        QTest::newRow("whole backup, her folder swapped") << 02775 << QString() << folder;
        QTest::newRow("whole backup, a file of hers swapped") << 02775 << QString() << file;
        QTest::newRow("whole backup, a file of his added") << 02775 << QString() << added;
        QTest::newRow("whole backup in a sticky folder, a file of hers swapped")
            << 03775 << QString() << file;
        QTest::newRow("one folder, a folder below it swapped") << 02775 << "d" << inner;
    }
    void aSwapBelowTheBackupNeverReachesHer()
    {
        QFETCH(int, mode);
        QFETCH(QString, item);
        QFETCH(QString, swap);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder folder;
        QVERIFY(folder.give(mode));
        const QString backup = folder.file("2026-12-02_100000");
        folder.write("2026-12-02_100000/d/f1.txt", "one");
        folder.write("2026-12-02_100000/d/f2.txt", "two");
        folder.write("2026-12-02_100000/d/sub/f3.txt", "three");
        folder.write("2026-12-02_100000/notes.txt", "notes");
        for (const QString& shared : { backup, backup + "/d", backup + "/d/sub" })
            QVERIFY(shareWithGroup(shared));
        // His look-alike of her folder, with his bytes and a file of his own.
        const QString his = folder.file("his");
        QCOMPARE(
            runAs(otherUser,
                "umask 022 && mkdir -p \"$1/sub\" && printf 'his one' > \"$1/f1.txt\" && printf 'his two' > "
                "\"$1/f2.txt\" && printf 'his three' > \"$1/sub/f3.txt\" && printf evil > "
                "\"$1/BOB-evil.desktop\"",
                { his }),
            QString());

        Harness h;
        const QString restored = h.files.mkdir("Restored");
        const QString receiving = item.isEmpty() ? "Documents" : "Restored";
        h.rsync.setBehaviour(receiving,
            mv::test::ScriptedRsync::markReached("started") + "; "
                + mv::test::ScriptedRsync::holdUntilReleased());
        h.restores.performRestore(
            requestFor(backup, { item.isEmpty() ? backup : backup + u'/' + item }, restored));
        MV_TRY_VERIFY(h.rsync.hasReached(receiving, "started") || h.recorded == 1);
        QVERIFY2(h.rsync.hasReached(receiving, "started"), qPrintable(errorOf(h.rows().front())));
        // What he can still do, he does; what her restore made hers alone refuses him.
        runAs(otherUser, swap, { backup, his });
        h.rsync.release(receiving);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        const QString top = item.isEmpty() ? restored + "/Documents" : restored;
        const QStringList expected = item.isEmpty()
            ? QStringList { "d/f1.txt", "d/f2.txt", "d/sub/f3.txt", "notes.txt" }
            : QStringList { "d/f1.txt", "d/f2.txt", "d/sub/f3.txt" };
        QCOMPARE(filesBelow(top), expected);
        QCOMPARE(TempDir::read(top + "/d/f1.txt"), QByteArray("one"));
        QCOMPARE(TempDir::read(top + "/d/f2.txt"), QByteArray("two"));
        QCOMPARE(TempDir::read(top + "/d/sub/f3.txt"), QByteArray("three"));
        QVERIFY2(errorOf(row).contains("was made yours alone before it was read"), qPrintable(errorOf(row)));
        // Her backup's folders stay hers alone, and so do those restored from them.
        QCOMPARE(modeOf(backup + "/d"), mode_t(02755));
        QCOMPARE(modeOf(top + "/d") & 0777, mode_t(0755));
    }

    // A restore of one item judges the item itself and the folders on the way to it: his file or his folder
    // at a name in her backup is left out, with words, and nothing of it arrives. From a folder of hers
    // holding entries of his, all of hers arrives and none of his, nor a file he adds as the copy starts.
    void anItemIsJudgedItself_data()
    {
        QTest::addColumn<QString>("item"); // in her folder "d" of the backup
        QTest::addColumn<QStringList>("arrives");
        QTest::addColumn<QString>("told"); // its start; %1 the other user, %2 the backup folder
        QTest::newRow("his file at her name")
            << "f1.txt" << QStringList()
            << "“f1.txt” in the backup belongs to %1, not to you, and was not restored: from a folder others "
               "may write in, a restore brings back only your own files.";
        QTest::newRow("his folder") << "bobdir1" << QStringList()
                                    << "“bobdir1” in the backup belongs to %1, not to you, and was not "
                                       "restored: from a folder others "
                                       "may write in, a restore brings back only your own files.";
        QTest::newRow("her folder holding his entries")
            << "e" << QStringList { "d/e/f3.txt", "d/e/g/f4.txt" }
            << "“e/bobdir2” in the backup belongs to %1, not to you, and was not restored: from a folder "
               "others may write in, a restore brings back only your own files. 1 more item of other users "
               "was left out the same way.";
        // Nothing starts copying: the way to the item is not hers.
        QTest::newRow("a file in his folder")
            << "bobdir1/x.txt" << QStringList()
            << "The folder “d/bobdir1” in the backup %2 belongs to %1, not to you, in a folder others may "
               "write in, so nothing below it is restored: “d/bobdir1/x.txt”.";
    }
    void anItemIsJudgedItself()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, arrives);
        QFETCH(QString, told);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        SharedFolder folder;
        QVERIFY(folder.give(02775));
        const QString backup = folder.file("2026-12-02_100000");
        folder.write("2026-12-02_100000/d/f1.txt", "one");
        folder.write("2026-12-02_100000/d/e/f3.txt", "three");
        folder.write("2026-12-02_100000/d/e/g/f4.txt", "four");
        for (const QString& shared : { backup + "/d", backup + "/d/e" })
            QVERIFY(shareWithGroup(shared));
        QCOMPARE(runAs(otherUser,
                     "umask 022 && rm \"$1/f1.txt\" && printf his > \"$1/f1.txt\" && mkdir \"$1/bobdir1\" "
                     "\"$1/e/bobdir2\" && printf his > \"$1/bobdir1/x.txt\" && printf his > "
                     "\"$1/e/bobdir2/y.txt\" && printf his > \"$1/e/his.txt\"",
                     { backup + "/d" }),
            QString());

        Harness h;
        const QString restored = h.files.mkdir("Restored");
        // The item lands in "Restored/d", where the copy waits for the test first.
        h.rsync.setBehaviour("d",
            mv::test::ScriptedRsync::markReached("started") + "; "
                + mv::test::ScriptedRsync::holdUntilReleased());
        h.restores.performRestore(requestFor(backup, { backup + "/d/" + item }, restored));
        MV_TRY_VERIFY(h.rsync.hasReached("d", "started") || h.recorded == 1);
        const bool copies = !item.startsWith("bobdir1/");
        QVERIFY2(h.rsync.hasReached("d", "started") == copies, qPrintable(errorOf(h.rows().front())));
        if (copies) {
            // A file he adds once the check has judged her folder never arrives.
            runAs(otherUser, "printf late > \"$1/BOB-late.txt\"", { backup + "/d/e" });
            h.rsync.release("d");
        }
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        const QString said = QString(told).replace("%1", otherUser).replace("%2", backup);
        QCOMPARE(errorOf(row).left(said.size()), said);
        QVERIFY(h.restores.restore()->progress.message != QStringLiteral("Restore complete"));
        QCOMPARE(filesBelow(restored), arrives);
        for (const QString& file : arrives)
            QVERIFY(!TempDir::read(restored + u'/' + file).contains("his"));
        QCOMPARE(h.restores.restore()->progress.filesTotal, qint64(arrives.size()));
    }
};

int main(int argc, char** argv)
{
    return mv::test::runAsOrdinaryUser(argc, argv, [](int argc, char** argv) {
        QCoreApplication app(argc, argv);
        tst_SharedBackupRestore test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_SharedBackupRestore.moc"

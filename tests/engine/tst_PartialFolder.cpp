#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/run/WriterIdentity.h"
#include "model/FileSystemError.h"
#include "support/EndedProcess.h"
#include "support/FilesBelow.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The partial folder of a target shared by several writers: what a writer's tidying takes away and what it
// leaves to the others, on a real file system.

using namespace mv;

namespace {

const WriterIdentity& self()
{
    return WriterIdentity::thisProcess();
}

// The writers whose folders a test lays out, by what they are to the tidying writer.
QHash<QString, WriterIdentity> writers()
{
    QHash<QString, WriterIdentity> named;
    const qint64 ended = test::endedProcess();
    named.insert("own", self());
    WriterIdentity endedHere = self();
    endedHere.processID = ended;
    named.insert("ended here", endedHere);
    WriterIdentity earlierBoot = self();
    earlierBoot.bootID = "an-earlier-boot";
    named.insert("an earlier boot", earlierBoot);
    WriterIdentity sandboxed = endedHere; // its process id names none here, but not in its own namespace
    sandboxed.pidNamespace = "4026599999";
    named.insert("another PID namespace", sandboxed);
    WriterIdentity olderVersion = endedHere; // recorded no namespace
    olderVersion.pidNamespace.clear();
    named.insert("an older version", olderVersion);
    WriterIdentity elsewhere = self();
    elsewhere.computerID = "another-computer";
    named.insert("another computer", elsewhere);
    return named;
}

// Why prepare() refused, or none when it did not.
QString refusalOf(const RunPlan& plan)
{
    try {
        PartialFolder::prepare(plan);
    } catch (const FileSystemError& error) {
        return error.description();
    }
    return {};
}

} // namespace

class tst_PartialFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A writer's folder is named for its computer, boot, PID namespace and process, and read back as such;
    // what is named otherwise is no writer's.
    void aWritersFolderTellsItsWriter()
    {
        const QString name = PartialFolder::writerFolderName(self());
        QVERIFY(!name.contains(u'/'));
        const std::optional<WriterIdentity> read = PartialFolder::writerOf(name);
        QVERIFY(read);
        QCOMPARE(read->computerID, self().computerID);
        QCOMPARE(read->bootID, self().bootID);
        QCOMPARE(read->pidNamespace, self().pidNamespace);
        QCOMPARE(read->processID, self().processID);
        for (const QString& other : { QString("held"), QString("big.bin"), QString("writer.a.b.c.notanumber"),
                 QString("writer.a.b.c") })
            QCOMPARE(PartialFolder::writerOf(other), std::nullopt);
    }

    // Tidying takes the writer's own temporaries and those of writers known to have ended, and the partial
    // files once they are of no use; it leaves the folders of writers that may still write there (another
    // computer's, one asleep; a copy in a PID namespace of its own; one whose mark did not say its
    // namespace).
    void tidyingLeavesOtherWritersTheirTemporaries_data()
    {
        QTest::addColumn<QStringList>("writersThere");
        QTest::addColumn<bool>("discardPartials");
        QTest::addColumn<QStringList>("staying"); // in the partial folder; none: the folder went

        const QStringList all { "own", "ended here", "an earlier boot", "another PID namespace",
            "an older version", "another computer" };
        const QStringList others { "another PID namespace", "an older version", "another computer" };
        const QStringList partials { "big.bin", "notes.txt.Xk3f9a", "held" };
        QTest::newRow("a failed transfer") << all << false << others + partials;
        QTest::newRow("a success") << all << true << others;
        QTest::newRow("a failed transfer, alone") << QStringList { "own", "ended here" } << false << partials;
        QTest::newRow("a success, alone") << QStringList { "own", "ended here" } << true << QStringList();
    }
    void tidyingLeavesOtherWritersTheirTemporaries()
    {
        QFETCH(QStringList, writersThere);
        QFETCH(bool, discardPartials);
        QFETCH(QStringList, staying);

        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        const QString partial = plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
        const QHash<QString, WriterIdentity> named = writers();
        QHash<QString, QString> folders; // the folder's name in the partial folder, by its writer
        for (const QString& writer : writersThere) {
            folders.insert(writer, PartialFolder::writerFolderName(named.value(writer)));
            dir.write("target/.rsync-partial/" + folders.value(writer) + "/big.bin.Ab12Cd", "a temporary");
        }
        dir.write("target/.rsync-partial/big.bin", "a partial file rsync resumes from");
        dir.write("target/.rsync-partial/notes.txt.Xk3f9a", "an older version's temporary");
        dir.write("target/.rsync-partial/held/x", "something else");

        QVERIFY(PartialFolder::tidy(plan, discardPartials));

        QStringList expected;
        for (const QString& name : std::as_const(staying))
            expected << folders.value(name, name);
        expected.sort();
        if (expected.isEmpty()) {
            QVERIFY(!QFileInfo::exists(partial));
            return;
        }
        QStringList left = QDir(partial).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, expected);
    }

    // Whoever may write in the target may make a folder of their own in its partial folder, and remove only
    // their own: the partial folder is made with the target's permissions, whatever the writer's umask, and
    // sticky wherever others may write in it; one of this user's without the sticky bit, as an earlier
    // version made it, gets it. The writer's own folder is writable by its writer alone.
    void thePartialFolderIsSharedAsTheTargetIs_data()
    {
        QTest::addColumn<uint>("targetMode");
        QTest::addColumn<int>("earlier"); // the mode of a partial folder already there; none: -1
        QTest::addColumn<uint>("partialMode");
        QTest::newRow("a folder of one's own") << 0755u << -1 << 0755u;
        QTest::newRow("a group's folder") << 02775u << -1 << 03775u;
        QTest::newRow("everyone's, sticky") << 01777u << -1 << 01777u;
        QTest::newRow("everyone's") << 0777u << -1 << 01777u;
        QTest::newRow("a group's folder, an earlier version's") << 02775u << 02775 << 03775u;
    }
    void thePartialFolderIsSharedAsTheTargetIs()
    {
        QFETCH(uint, targetMode);
        QFETCH(int, earlier);
        QFETCH(uint, partialMode);
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), targetMode), 0);
        const QString partial = plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
        const QByteArray partialName = QFile::encodeName(partial);
        if (earlier >= 0)
            QCOMPARE(::mkdir(partialName.constData(), 0) == 0
                    && ::chmod(partialName.constData(), mode_t(earlier)) == 0,
                true);
        const mode_t previous = ::umask(earlier >= 0 ? 0 : 077);
        const bool made = PartialFolder::prepare(plan);
        ::umask(previous);

        QCOMPARE(made, earlier < 0);
        struct stat status { };
        QCOMPARE(::stat(partialName.constData(), &status), 0);
        QCOMPARE(uint(status.st_mode & 07777), partialMode);
        const QByteArray own = QFile::encodeName(plan.targetPath + u'/' + PartialFolder::ownFolder(plan));
        QCOMPARE(::lstat(own.constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(uint(status.st_mode & (S_IWGRP | S_IWOTH)), 0u);
    }

    // Another person who may write in the target (the user nobody) can neither rename nor replace the
    // writer's own folder, nor write in it: rsync resumes from what is there.
    void theWritersFolderIsItsWritersAlone()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        test::TempDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), 0777), 0);
        const mode_t previous = ::umask(0);
        PartialFolder::prepare(plan);
        ::umask(previous);
        const QString own = plan.targetPath + u'/' + PartialFolder::ownFolder(plan);

        const std::optional<QString> tried = test::asOtherUser([own] {
            const QByteArray from = QFile::encodeName(own);
            const QByteArray aside = QFile::encodeName(own + ".aside");
            QStringList done;
            if (::rename(from.constData(), aside.constData()) == 0)
                done << "renamed";
            if (::mkdir(QFile::encodeName(own + "/planted").constData(), 0755) == 0)
                done << "wrote in";
            return done.join(", ");
        });
        QCOMPARE(tried.value_or("could not act as nobody"), QString());
        QVERIFY(QFileInfo(own).isDir());
    }

    // The run's new snapshot is made in the folder of the versions, where others may write: swapped for
    // a link to the person's own folder, or for a folder of another user's, before the transfer, it is
    // never used. The preparation refuses, saying what stands there; nothing is made in it, and the tidying
    // removes nothing through it.
    void aSwappedSnapshotIsNeverUsed_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a link to her folder") << "link";
        QTest::newRow("another user's folder") << "folder";
    }
    void aSwappedSnapshotIsNeverUsed()
    {
        QFETCH(QString, planted);
        if (planted == "folder" && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        test::TempDir dir;
        const QString versions = dir.mkdir("versions");
        const QString victim = dir.mkdir("Documents");
        dir.write("Documents/letter.txt", "keep me");
        dir.write("Documents/.rsync-partial/big.bin", "keep me too");
        RunPlan plan;
        plan.writer = self();
        plan.snapshotPath = plan.targetPath = dir.mkdir("versions/2026-12-15_034030");
        plan.createdSnapshotFolder = true;
        // Renamed away the moment after it was made, and something else put in its place.
        QVERIFY(QDir().rename(plan.targetPath, versions + "/aside"));
        QString what;
        if (planted == "link") {
            QVERIFY(QFile::link(victim, plan.targetPath));
            what = QStringLiteral("a link to “%1”").arg(victim);
        } else {
            QVERIFY(QDir().rename(victim, plan.targetPath));
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QCOMPARE(
                ::chown(QFile::encodeName(plan.targetPath).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            what = QStringLiteral("another user's folder");
        }
        const QString inside = planted == "link" ? victim : plan.targetPath;
        const QStringList before = test::entriesOf(inside);

        QCOMPARE(refusalOf(plan),
            QStringLiteral("Marrowvale makes the new version in “%1”, but %2 stands there. It belongs to %3. "
                           "Nothing was written. Remove or rename it, then run the backup again.")
                .arg(plan.targetPath, what,
                    planted == "link" ? QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) : "nobody"));
        QVERIFY(PartialFolder::tidy(plan, true));
        QCOMPARE(test::entriesOf(inside), before);
        QCOMPARE(test::TempDir::read(inside + "/.rsync-partial/big.bin"), "keep me too");
    }

    // Something else than a real folder this user can write in at the partial folder's place, or at the
    // writer's own, is never used: nothing is made in it, listed, emptied or removed through it, by the
    // preparation nor by the tidying, and the preparation refuses, saying what stands there, whose it is and
    // who may remove it. Another person of the computer (the user nobody) may not remove what another user
    // put in a folder with the sticky bit, and is told who may.
    void somethingInTheWayIsNeverUsed_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("asAnotherUser");
        QTest::addColumn<QString>("what"); // %1: the linked folder
        QTest::addColumn<bool>("atOwnFolder");

        QTest::newRow("a link to a folder") << "link" << false << "a link to “%1”" << false;
        QTest::newRow("a file") << "file" << false << "a file" << false;
        QTest::newRow("a pipe") << "pipe" << false << "a named pipe" << false;
        QTest::newRow("a link at the writer's own folder") << "link" << false << "a link to “%1”" << true;
        QTest::newRow("another user's link, sticky") << "link" << true << "a link to “%1”" << false;
        QTest::newRow("another user's folder, sticky")
            << "folder" << true << "a folder Marrowvale cannot write in" << false;
    }
    void somethingInTheWayIsNeverUsed()
    {
        QFETCH(QString, planted);
        QFETCH(bool, asAnotherUser);
        QFETCH(QString, what);
        QFETCH(bool, atOwnFolder);
        if (asAnotherUser && ::geteuid() != 0)
            QSKIP("acting as another user needs root");

        test::TempDir dir;
        const QByteArray top = QFile::encodeName(dir.path());
        QCOMPARE(::chmod(top.constData(), 0755), 0);
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), asAnotherUser ? 01777 : 0755), 0);
        const QString victim = dir.mkdir("Documents");
        dir.write("Documents/letter.txt", "keep me");
        dir.write("Documents/sub/notes.txt", "keep me too");
        dir.write("Documents/" + PartialFolder::writerFolderName(self()) + "/old.tmp", "keep me as well");
        QString place = plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
        if (atOwnFolder) {
            QVERIFY(QDir().mkpath(place));
            place = plan.targetPath + u'/' + PartialFolder::ownFolder(plan);
        }
        const QByteArray at = QFile::encodeName(place);
        if (planted == "link")
            QVERIFY(QFile::link(victim, place));
        else if (planted == "file")
            dir.write(place.sliced(dir.path().size() + 1), "the person's own");
        else if (planted == "pipe")
            QCOMPARE(::mkfifo(at.constData(), 0644), 0);
        else
            QCOMPARE(::mkdir(at.constData(), 0755), 0);
        const QStringList before = test::entriesOf(victim);

        const auto refuse = [plan] { return refusalOf(plan); };
        const std::optional<QString> refused = asAnotherUser ? test::asOtherUser(refuse) : refuse();
        QVERIFY(refused);
        const QString stands
            = QStringLiteral("Marrowvale keeps unfinished copies in “%1”, but %2 stands there.")
                  .arg(place, what.arg(victim));
        const QString expected = asAnotherUser ? stands
                + " You cannot remove it: it belongs to root, and in this folder only a file's owner, the "
                  "folder's owner (root) or an administrator may. Nothing was written. Ask one of them to "
                  "remove or rename it, then run the backup again."
                                               : stands
                + QStringLiteral(" It belongs to %1. Nothing was written. Remove or rename it, then run the "
                                 "backup again.")
                      .arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
        QCOMPARE(*refused, expected);

        const auto tidy = [plan] {
            const std::expected<void, QString> tidied = PartialFolder::tidy(plan, true);
            return tidied ? QStringLiteral("tidied") : tidied.error();
        };
        QCOMPARE(asAnotherUser ? test::asOtherUser(tidy) : tidy(),
            std::optional<QString>(QStringLiteral("tidied")));
        QCOMPARE(test::entriesOf(victim), before);
        QCOMPARE(test::TempDir::read(victim + "/letter.txt"), "keep me");
        QCOMPARE(test::TempDir::read(victim + "/sub/notes.txt"), "keep me too");
        struct stat status { };
        if (!atOwnFolder) {
            QCOMPARE(::lstat(at.constData(), &status), 0);
            QCOMPARE(S_ISLNK(status.st_mode), planted == "link");
        }
    }

    // The folders of this computer's ended writers go as a transfer is prepared, before it needs the space
    // their temporaries hold; those of writers that may still write stay.
    void preparingRemovesEndedWritersTemporaries()
    {
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        const QHash<QString, WriterIdentity> named = writers();
        for (auto writer = named.begin(); writer != named.end(); ++writer)
            dir.write("target/.rsync-partial/" + PartialFolder::writerFolderName(*writer) + "/big.bin.Ab12Cd",
                "a temporary");
        dir.write("target/.rsync-partial/big.bin", "a partial file rsync resumes from");

        QVERIFY(!PartialFolder::prepare(plan));

        QStringList expected { "big.bin" };
        for (const QString& writer :
            QStringList { "own", "another PID namespace", "an older version", "another computer" })
            expected << PartialFolder::writerFolderName(named.value(writer));
        expected.sort();
        QCOMPARE(test::entriesOf(plan.targetPath + "/.rsync-partial"), expected);
    }

    // A writer folder of an ended writer that another user made, in a folder with the sticky bit, cannot be
    // removed by this person, who is told who can.
    void anotherUsersWriterFolderNamesWhoMayRemoveIt()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        test::TempDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), 01777), 0);
        const QString partial = dir.mkdir("target/.rsync-partial");
        QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 01777), 0);
        WriterIdentity ended = self();
        ended.processID = test::endedProcess();
        const QString planted = partial + u'/' + PartialFolder::writerFolderName(ended);
        dir.write(planted.sliced(dir.path().size() + 1) + "/big.bin.Ab12Cd", "another user's");

        const std::optional<QString> said = test::asOtherUser([plan] {
            const std::expected<void, QString> tidied = PartialFolder::tidy(plan, true);
            return tidied ? QStringLiteral("tidied") : tidied.error();
        });

        QVERIFY(said);
        QCOMPARE(*said,
            QStringLiteral(
                "The folder %1, which held unfinished copies, could not be removed: Permission "
                "denied (%1/big.bin.Ab12Cd). Nothing in it is needed any more. You cannot remove "
                "it: it belongs to root, and in this folder only a file's owner, the folder's owner "
                "(root) or an administrator may.")
                .arg(planted));
        QVERIFY(QFileInfo::exists(planted + "/big.bin.Ab12Cd"));
    }

    // Where others may write in the target, the partial folder the program makes is sticky. Any other
    // folder at its name is none of the program's: a folder of her backup another member renamed there
    // (whose files only the backup holds), or another member's that is not sticky. The preparation refuses,
    // saying what stands there and whose it is, and nothing in it is used, emptied or removed, by the
    // preparation nor by the tidying. Another member's sticky one, and any in a folder of her own, are used
    // as they are.
    void aFolderNotMadeAsThePartialFolderIsNeverEmptied_data()
    {
        QTest::addColumn<uint>("targetMode");
        QTest::addColumn<bool>("others"); // the partial folder is the other user's
        QTest::addColumn<uint>("partialMode");
        QTest::addColumn<bool>("refused");
        QTest::newRow("her folder renamed there, a group's folder") << 02775u << false << 02775u << true;
        QTest::newRow("another member's, a group's folder") << 02775u << true << 02777u << true;
        QTest::newRow("another member's, everyone's sticky folder") << 01777u << true << 0777u << true;
        QTest::newRow("another member's sticky one, a group's folder") << 02775u << true << 03777u << false;
        QTest::newRow("her folder, a folder of her own") << 0755u << false << 0755u << false;
    }
    void aFolderNotMadeAsThePartialFolderIsNeverEmptied()
    {
        QFETCH(uint, targetMode);
        QFETCH(bool, others);
        QFETCH(uint, partialMode);
        QFETCH(bool, refused);
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("a group's folder shared with another user needs root and the user nobody");
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        const QString partial = plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
        dir.write("target/.rsync-partial/b.txt", "only the backup holds this");
        dir.write("target/.rsync-partial/photos/c.jpg", "nor this");
        const QByteArray target = QFile::encodeName(plan.targetPath);
        const QByteArray at = QFile::encodeName(partial);
        QCOMPARE(::chown(target.constData(), 0, nobody->pw_gid), 0);
        QCOMPARE(::chmod(target.constData(), targetMode), 0);
        if (others)
            QCOMPARE(::chown(at.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(at.constData(), partialMode), 0);

        const QString refusal = refusalOf(plan);

        if (!refused) {
            QCOMPARE(refusal, QString());
            QVERIFY(QFileInfo(plan.targetPath + u'/' + PartialFolder::ownFolder(plan)).isDir());
            return;
        }
        QCOMPARE(refusal,
            QStringLiteral(
                "Marrowvale keeps unfinished copies in “%1”, but a folder without the sticky bit "
                "stands there. Where others may write, the one Marrowvale makes is sticky: this one "
                "is not Marrowvale's, and nothing in it is used or removed. It belongs to %2. Nothing "
                "was written. Remove or rename it, then run the backup again.")
                .arg(partial, others ? QStringLiteral("nobody") : QStringLiteral("root")));
        QVERIFY(PartialFolder::tidy(plan, true));
        QCOMPARE(test::entriesOf(partial), QStringList({ "b.txt", "photos" }));
        QCOMPARE(test::TempDir::read(partial + "/b.txt"), "only the backup holds this");
        QCOMPARE(test::TempDir::read(partial + "/photos/c.jpg"), "nor this");
        struct stat status { };
        QCOMPARE(::stat(at.constData(), &status), 0);
        QCOMPARE(uint(status.st_mode & 07777), partialMode);
    }

    // A run of an earlier version let rsync give her target the source's mode, one others may write in,
    // after it had made the partial folder there without the sticky bit. That folder, hers and holding
    // nothing but writers' folders, is still the program's: the next run uses it and removes what ended
    // writers left. One that holds anything else stays hers to look at.
    void herEarlierPartialFolderIsKnownWhateverModeTheTargetTook_data()
    {
        QTest::addColumn<QStringList>("held"); // below the partial folder; a trailing "/" makes a folder
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << QStringList() << false;
        QTest::newRow("an ended writer's folder") << QStringList { "ended here/" } << false;
        QTest::newRow("its own writer's folder, another computer's")
            << QStringList { "own/", "another computer/" } << false;
        QTest::newRow("a file besides") << QStringList { "ended here/", "b.txt" } << true;
        QTest::newRow("a folder besides") << QStringList { "photos/" } << true;
    }
    void herEarlierPartialFolderIsKnownWhateverModeTheTargetTook()
    {
        QFETCH(QStringList, held);
        QFETCH(bool, refused);
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        const QString partial = dir.mkdir("target/.rsync-partial");
        const QHash<QString, WriterIdentity> named = writers();
        for (const QString& item : held) {
            const QString name = item.chopped(item.endsWith(u'/') ? 1 : 0);
            const QString inside = named.contains(name) ? PartialFolder::writerFolderName(named[name]) : name;
            if (item.endsWith(u'/'))
                dir.mkdir("target/.rsync-partial/" + inside);
            else
                dir.write("target/.rsync-partial/" + inside, "hers");
        }
        const QStringList before = test::entriesOf(partial);
        QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), 0777), 0);

        const QString refusal = refusalOf(plan);

        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(partial).constData(), &status), 0);
        if (refused) {
            QVERIFY(refusal.contains(QStringLiteral("a folder without the sticky bit stands there")));
            QCOMPARE(test::entriesOf(partial), before);
            QCOMPARE(uint(status.st_mode & 07777), 0755u);
            return;
        }
        QCOMPARE(refusal, QString());
        QVERIFY(QFileInfo(plan.targetPath + u'/' + PartialFolder::ownFolder(plan)).isDir());
        QVERIFY(!QFileInfo::exists(partial + u'/' + PartialFolder::writerFolderName(named["ended here"])));
    }

    // A transfer that ends for want of space leaves the unfinished copy of the file that did not fit in a
    // partial folder beside it, which goes. Only that copy goes: anything else in a folder of that name is
    // none of the run's (a folder of her backup renamed there), and the folder stays while it holds it;
    // one that held the copy alone goes.
    void onlyTheFailedFilesCopyGoes()
    {
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        dir.write("target/sub/.rsync-partial/big.bin", "the unfinished copy");
        dir.write("target/sub/.rsync-partial/keep.txt", "only the backup holds this");
        dir.write("target/other/.rsync-partial/big.bin", "another folder's copy");

        QVERIFY(PartialFolder::tidy(plan, true, plan.targetPath + "/sub/big.bin"));

        QCOMPARE(test::entriesOf(plan.targetPath + "/sub/.rsync-partial"), QStringList { "keep.txt" });
        QCOMPARE(
            test::TempDir::read(plan.targetPath + "/other/.rsync-partial/big.bin"), "another folder's copy");

        QVERIFY(PartialFolder::tidy(plan, true, plan.targetPath + "/other/big.bin"));
        QVERIFY(!QFileInfo::exists(plan.targetPath + "/other/.rsync-partial"));
    }
};

QTEST_GUILESS_MAIN(tst_PartialFolder)
#include "tst_PartialFolder.moc"

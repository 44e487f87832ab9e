#include "engine/PartialFolder.h"
#include "engine/PlanBuilder.h"
#include "engine/WriterIdentity.h"
#include "support/EndedProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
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
    // their own: the partial folder is made with the target's permissions, whatever the writer's umask.
    void thePartialFolderIsSharedAsTheTargetIs_data()
    {
        QTest::addColumn<uint>("targetMode");
        QTest::newRow("a folder of one's own") << 0755u;
        QTest::newRow("a group's folder") << 02775u;
        QTest::newRow("everyone's, sticky") << 01777u;
    }
    void thePartialFolderIsSharedAsTheTargetIs()
    {
        QFETCH(uint, targetMode);
        test::TempDir dir;
        RunPlan plan;
        plan.targetPath = dir.mkdir("target");
        plan.writer = self();
        QCOMPARE(::chmod(QFile::encodeName(plan.targetPath).constData(), targetMode), 0);
        const mode_t previous = ::umask(077);
        const bool made = PartialFolder::prepare(plan);
        ::umask(previous);

        QVERIFY(made);
        struct stat status { };
        const QString partial = plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
        QCOMPARE(::stat(QFile::encodeName(partial).constData(), &status), 0);
        QCOMPARE(uint(status.st_mode & 07777), targetMode);
        QVERIFY(QFileInfo(plan.targetPath + u'/' + PartialFolder::ownFolder(plan)).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_PartialFolder)
#include "tst_PartialFolder.moc"

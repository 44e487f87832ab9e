#include "engine/lease/LeaseFile.h"
#include "engine/lease/LocalLeasePlace.h"
#include "support/IntegrationTimeout.h"
#include "support/OpenGate.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

const QString markName = QLatin1String(LeaseFile::fileName);

QByteArray markOf(const QString& computer, const QString& token, qint64 beat)
{
    WriterIdentity writer = WriterIdentity::thisProcess();
    writer.computerID = computer + "-id";
    writer.computerName = computer;
    return LeaseFile::content(writer, token, beat);
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs `script` (with `arguments` as $1...) as the other test user, with his groups; its exit code.
int runAsOtherUser(const QString& script, const QStringList& arguments)
{
    const QString user = QLatin1String(test::TestUsers::otherUser);
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("setpriv"),
        QStringList { "--reuid=" + user, "--regid=" + user, "--init-groups", "--", "sh", "-c", script, "sh" }
            + arguments);
    if (!shell.waitForFinished(int(test::integrationTimeout.count())))
        return -1;
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

} // namespace

// A destination folder inside a folder a group shares (02775, not sticky): any member may rename it, though
// it is not his, and put a link of his at its name. A step on the folder's mark that looks at the mark and
// then acts on it again must act in the folder it looked in: here the other member swaps the folder for a
// link to another folder of this user's, which holds the mark of another backup, just as the step opens the
// mark.
class tst_LeaseFolderSwap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("another user's swap needs root, to make the users and to hold the step with fanotify");
        QVERIFY(test::TestUsers::ensure());
    }

    void aSwapDuringAStepReachesNothing_data()
    {
        QTest::addColumn<QString>("step"); // "let go": this run's mark removed; "stale": another's set aside
        QTest::addColumn<QByteArray>("left"); // what the mark's name holds in the folder after the step

        // The run lets go of its own mark: it goes, from the folder it was read in.
        QTest::newRow("letting go of its mark") << "let go" << QByteArray();
        // A mark judged stale was written again since (its writer lives): it goes back where it was.
        QTest::newRow("a stale mark written again") << "stale" << markOf("gamma", "their-take", 2);
    }
    void aSwapDuringAStepReachesNothing()
    {
        QFETCH(QString, step);
        QFETCH(QByteArray, left);
        const test::TempDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.mkdir("shared");
        const group* members = ::getgrnam(test::TestUsers::sharedGroup);
        QVERIFY(members != nullptr);
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), 0, members->gr_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
        const QString folder = dir.mkdir("shared/backup");
        const QString moved = folder + ".moved";
        // Another backup of this user's, whose folder the other member knows.
        const QByteArray othersMark = markOf("alpha", "another-backup", 7);
        const QString elsewhere = dir.mkdir("elsewhere");
        dir.write("elsewhere/" + markName, othersMark);

        LocalLeasePlace place(folder);
        if (step == "let go")
            QCOMPARE(
                place.create(markName, markOf("alpha", "this-take", 1)).kind, LeasePlace::Entry::Kind::made);
        else
            dir.write("shared/backup/" + markName, markOf("gamma", "their-take", 2));
        test::OpenGate gate(folder + '/' + markName);
        if (!gate.available())
            QSKIP("holding an opening needs fanotify's permission events");

        // Whether the step tells what it did: the mark removed, or the stale one kept.
        QFuture<bool> stepping = QtConcurrent::run([&place, step] {
            if (step == "let go")
                return place.remove(markName, "this-take") == LeasePlace::RemovalOutcome::removed;
            return place.removeStale(markName, markOf("gamma", "their-take", 1), "this-take")
                == LeasePlace::StaleRemovalOutcome::kept;
        });
        MV_TRY_COMPARE(gate.held(), 1);
        QCOMPARE(runAsOtherUser(R"(mv -- "$1" "$1.moved" && ln -s -- "$2" "$1")", { folder, elsewhere }), 0);
        gate.release();
        QVERIFY(stepping.result());

        QCOMPARE(namesIn(elsewhere), QStringList { markName });
        QCOMPARE(test::TempDir::read(elsewhere + '/' + markName), othersMark);
        QCOMPARE(namesIn(moved), left.isEmpty() ? QStringList() : QStringList { markName });
        if (!left.isEmpty())
            QCOMPARE(test::TempDir::read(moved + '/' + markName), left);
    }
};

QTEST_GUILESS_MAIN(tst_LeaseFolderSwap)
#include "tst_LeaseFolderSwap.moc"

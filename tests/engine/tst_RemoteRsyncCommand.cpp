#include "engine/place/PartialFolder.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "engine/run/RunPlan.h"
#include "support/ExecutableScript.h"
#include "support/FilesBelow.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The command that starts rsync on a server, run as the servers' shells run it (dash, as Debian's sh, and
// busybox sh, as on small NAS boxes), on real folders, with a stand-in for rsync on its PATH that tells
// where it started and what it found.

using namespace mv;
using mv::test::TempDir;

namespace {

const QString partialName = QLatin1String(PartialFolder::folderName);

WriterIdentity writer(
    const QString& computer, const QString& boot, const QString& pidNamespace, qint64 process)
{
    WriterIdentity identity;
    identity.computerID = computer;
    identity.bootID = boot;
    identity.pidNamespace = pidNamespace;
    identity.processID = process;
    return identity;
}

// The writer whose command runs, and the processes that run in its namespace.
const WriterIdentity self = writer("computer", "boot", "4026531836", 4242);
const QList<qint64> running { 1, 4242, 77 };

QString folderOf(const WriterIdentity& identity)
{
    return PartialFolder::writerFolderName(identity);
}

QString owner()
{
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

// A login's folder on a server, and a folder of programs first on the PATH: a stand-in for rsync that
// writes where it started and the modes of the partial folder of `look` and of what it held then into
// "rsync.log", and ends with $RSYNC_STATUS.
struct Server {
    TempDir dir;
    QString home = dir.mkdir("home");
    QString programs = dir.mkdir("programs");
    QString log = dir.filePath("rsync.log");
    QString look;

    Server()
    {
        const QString listing
            = QStringLiteral("{ pwd -P; for f in \"$LOOK\"/%1 \"$LOOK\"/%1/*; do "
                             "stat -c '%n %a' \"$f\"; done; } > '%2'\nexit \"${RSYNC_STATUS:-0}\"")
                  .arg(partialName, log);
        test::executableScript(dir, "programs/rsync", listing.toUtf8());
    }

    // Runs the command in `shell` for `settings`, rsync ending with `status`; its exit status and what it
    // said.
    std::pair<int, QStringList> run(
        const QStringList& shell, const RemoteRsyncCommand::Settings& settings, int status = 0) const
    {
        QProcess process;
        process.setWorkingDirectory(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", programs + ":/usr/local/bin:/usr/bin:/bin");
        environment.insert("RSYNC_STATUS", QString::number(status));
        environment.insert("LOOK", look);
        process.setProcessEnvironment(environment);
        process.start(QStandardPaths::findExecutable(shell.first()),
            shell.mid(1)
                + QStringList {
                    "-c", RemoteRsyncCommand::program(settings), "sh", settings.target, "--server", "." });
        if (!process.waitForFinished(60000))
            return { -1, { "did not end" } };
        const QString said = QString::fromLocal8Bit(process.readAllStandardError());
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            said.split(u'\n', Qt::SkipEmptyParts) };
    }

    // What the stand-in for rsync wrote; empty when it never ran.
    QStringList rsyncSaw() const
    {
        return QString::fromLocal8Bit(TempDir::read(log)).split(u'\n', Qt::SkipEmptyParts);
    }
};

} // namespace

class tst_RemoteRsyncCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In a group's folder the command makes the partial folder sticky (one an earlier version made without
    // the sticky bit gets it), and the writer's own folder writable by its writer alone; it removes the
    // folders of this computer's ended writers (an earlier boot's, and one of this boot and namespace whose
    // process no longer runs) before rsync starts where it resolves its target: the login's folder, or the
    // new snapshot, made with the first free name. After a success only the folders of writers that may
    // still write stay, and an empty partial folder goes.
    void aTransferIsPreparedAndTidied_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<bool>("versioned");
        for (const bool versioned : { false, true }) {
            const char* mode = versioned ? "versioned" : "incremental";
            QTest::addRow("dash, %s", mode) << QStringList { "dash" } << versioned;
            QTest::addRow("busybox sh, %s", mode) << QStringList { "busybox", "sh" } << versioned;
        }
    }
    void aTransferIsPreparedAndTidied()
    {
        QFETCH(QStringList, shell);
        QFETCH(bool, versioned);
        Server server;
        const QString folder = server.dir.mkdir("home/shared");
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        const QStringList names { "2026-12-15_034030", "2026-12-15_034031" };
        if (versioned)
            server.dir.mkdir("home/shared/" + names.first()); // taken: the next name is free
        const QString target = QDir(folder).canonicalPath() + (versioned ? u'/' + names.last() : QString());
        server.look = target;
        const QString partial = (versioned ? folder + u'/' + names.last() : folder) + u'/' + partialName;
        const QStringList ended { folderOf(writer("computer", "an-earlier-boot", "4026531836", 4242)),
            folderOf(writer("computer", "boot", "4026531836", 9999999)) };
        QStringList staying { folderOf(writer("computer", "boot", "4026531836", 77)),
            folderOf(writer("computer", "boot", "4026532000", 9999999)),
            folderOf(writer("another-computer", "boot", "4026531836", 9999999)) };
        staying.sort();
        if (!versioned) {
            QVERIFY(QDir().mkdir(partial));
            QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 02775), 0);
            for (const QString& name : ended + staying)
                server.dir.write(
                    "home/shared/" + partialName + u'/' + name + "/.big.bin.Xa12Bc", "in flight");
            server.dir.write("home/shared/" + partialName + "/big.bin", "a partial file");
        }

        // A member of a group writes with umask 002: a new snapshot is the group's to write in too.
        const mode_t previous = ::umask(002);
        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"),
                .snapshotNames = versioned ? names : QStringList(),
                .writer = self,
                .running = running });
        ::umask(previous);

        QVERIFY2(status == 0, qPrintable(said.join(u'\n')));
        const QStringList saw = server.rsyncSaw();
        QCOMPARE(saw.value(0), versioned ? target : QDir(server.home).canonicalPath());
        const QString canonicalPartial = target + u'/' + partialName;
        QVERIFY2(saw.contains(canonicalPartial + " 3775"), qPrintable(saw.join(u'\n')));
        QVERIFY2(
            saw.contains(canonicalPartial + u'/' + folderOf(self) + " 2755"), qPrintable(saw.join(u'\n')));
        for (const QString& name : ended)
            QVERIFY2(!saw.contains(canonicalPartial + u'/' + name + " 2775"), qPrintable(name));
        if (versioned) {
            QVERIFY(!QFileInfo::exists(partial));
            QVERIFY(QFileInfo(folder + u'/' + names.first()).isDir());
        } else {
            QCOMPARE(
                QDir(partial).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                staying);
        }
    }

    // What stands where the partial folder or the writer's own folder goes and is no real folder this user
    // may use is never used: the command starts no rsync and says what it is and whose, in the words the
    // program reads back (RemoteRsyncCommand::inTheWay).
    void somethingInTheWayIsNamed_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("atOwnFolder");
        for (const QStringList& shell : { QStringList { "dash" }, QStringList { "busybox", "sh" } }) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, a link", name.constData()) << shell << "link" << false;
            QTest::addRow("%s, a file", name.constData()) << shell << "file" << false;
            QTest::addRow("%s, a pipe", name.constData()) << shell << "pipe" << false;
            QTest::addRow("%s, a link at the writer's own folder", name.constData())
                << shell << "link" << true;
            QTest::addRow("%s, a file at the writer's own folder", name.constData())
                << shell << "file" << true;
        }
    }
    void somethingInTheWayIsNamed()
    {
        QFETCH(QStringList, shell);
        QFETCH(QString, planted);
        QFETCH(bool, atOwnFolder);
        Server server;
        const QString folder = server.dir.mkdir("home/shared");
        const QString hers = server.dir.mkdir("Documents");
        server.dir.write("Documents/letter.txt", "hers");
        QString place = folder + u'/' + partialName;
        if (atOwnFolder) {
            QVERIFY(QDir().mkdir(place));
            place += u'/' + folderOf(self);
        }
        if (planted == "link")
            QVERIFY(QFile::link(hers, place));
        else if (planted == "file")
            server.dir.write(place.sliced(server.dir.path().size() + 1), "the person's own");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0644), 0);

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"), .snapshotNames = {}, .writer = self, .running = running });

        QCOMPARE(status, RemoteRsyncCommand::inTheWayStatus);
        QVERIFY(server.rsyncSaw().isEmpty());
        RunPlan plan;
        plan.targetPath = QStringLiteral("shared");
        InTheWay obstacle;
        obstacle.kind = planted == "link" ? InTheWay::Kind::link
            : planted == "file"           ? InTheWay::Kind::file
                                          : InTheWay::Kind::pipe;
        obstacle.linkTarget = planted == "link" ? hers : QString();
        obstacle.owners = ItemOwners { owner(), owner(), true };
        QCOMPARE(RemoteRsyncCommand::inTheWay(plan, status, said),
            PartialFolder::inTheWayText("shared/" + place.sliced(folder.size() + 1), obstacle));
        QCOMPARE(QDir(hers).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "letter.txt" });
    }

    // Another user may swap anything in a folder others may write in at any moment. Swapped for a link to
    // a folder of the person's own after the command looked at it (a stand-in for rm or mkdir on the PATH
    // swaps it, then runs the real one): the partial folder, at the moment its tidying starts, or the new
    // snapshot, the moment after it was made. Nothing is removed or made in her folder, and the command
    // tidies the partial folder it entered, or stops before rsync.
    void aSwapReachesNothingElse_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<bool>("snapshot");
        for (const QStringList& shell : { QStringList { "dash" }, QStringList { "busybox", "sh" } }) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, the partial folder", name.constData()) << shell << false;
            QTest::addRow("%s, the new snapshot", name.constData()) << shell << true;
        }
    }
    void aSwapReachesNothingElse()
    {
        QFETCH(QStringList, shell);
        QFETCH(bool, snapshot);
        Server server;
        const QString folder = server.dir.mkdir("home/shared");
        const QString hers = server.dir.mkdir("Documents");
        for (const QString name : { "a.txt", "b.txt", "letter.txt" })
            server.dir.write("Documents/" + name, "hers");
        server.dir.write("Documents/sub/inner.txt", "hers too");
        server.dir.write(
            "Documents/" + folderOf(writer("computer", "an-earlier-boot", "1", 1)) + "/kept", "hers");
        const QStringList before = test::filesBelow(hers);
        const QString name = "2026-12-15_034030";
        const QString place = snapshot ? folder + u'/' + name : folder + u'/' + partialName;
        const QString program = snapshot ? QStringLiteral("mkdir") : QStringLiteral("rm");
        const QString word = snapshot ? name : folderOf(self);
        // The real one first for mkdir, whose folder is then swapped; rm's after the swap.
        const QString swap = QStringLiteral("mv '%1' '%1.aside' && ln -s '%2' '%1'").arg(place, hers);
        const QString real = QStandardPaths::findExecutable(program);
        test::executableScript(server.dir, "programs/" + program,
            (snapshot ? QStringLiteral("'%1' \"$@\" || exit\ncase \"$*\" in *%2*) %3 ;; esac\n")
                      : QStringLiteral("case \"$*\" in *%2*) %3 ;; esac\nexec '%1' \"$@\"\n"))
                .arg(real, word, swap)
                .toUtf8());

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"),
                .snapshotNames = snapshot ? QStringList { name } : QStringList(),
                .writer = self,
                .running = running });

        QCOMPARE(test::filesBelow(hers), before);
        QVERIFY(!QFileInfo::exists(hers + u'/' + partialName));
        QVERIFY(QFileInfo(place).isSymLink());
        if (snapshot) {
            QCOMPARE(status, 12);
            QVERIFY(server.rsyncSaw().isEmpty());
            QCOMPARE(said.value(0),
                "rsync: the new snapshot folder shared/" + name
                    + " was replaced by something else as it was made; nothing was written");
        } else {
            QVERIFY2(status == 0, qPrintable(said.join(u'\n')));
            QVERIFY(QFileInfo(place + ".aside").isDir());
            QVERIFY(!QFileInfo::exists(place + ".aside/" + folderOf(self)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_RemoteRsyncCommand)
#include "tst_RemoteRsyncCommand.moc"

#include "engine/place/PartialFolder.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "engine/run/RunPlan.h"
#include "support/BusyboxUserland.h"
#include "support/ExecutableScript.h"
#include "support/FileMode.h"
#include "support/FilesBelow.h"
#include "support/HeldCommand.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The command that starts rsync on a server, run as the servers' shells run it (dash, as Debian's sh, and
// busybox sh with busybox's applets, as on small NAS boxes), on real folders, as root and as ordinary users
// who share a folder, with a stand-in for rsync on its PATH that tells where it started and what it found.

using namespace mv;
using mv::test::permissionBits;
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

// The user `name`'s number, or -1.
uid_t uidOf(const char* name)
{
    const passwd* entry = ::getpwnam(name);
    return entry ? entry->pw_uid : uid_t(-1);
}

gid_t sharedGroup()
{
    const group* entry = ::getgrnam(test::TestUsers::sharedGroup);
    return entry ? entry->gr_gid : gid_t(-1);
}

// Gives `path` itself to `user` and sets its mode (a whole number, set-id and sticky bits included); the
// group is the test users' shared one. A link keeps its mode: chmod would change its target's.
bool give(const QString& path, const char* user, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), uidOf(user), sharedGroup()) == 0
        && (QFileInfo(path).isSymLink() || ::chmod(name.constData(), mode) == 0);
}

// A login's folder on a server, and a folder of programs first on the PATH: a stand-in for rsync that
// writes where it started, the modes of the partial folder of `look` and of what it held then, and which
// of them it may write in, into "rsync.log", leaves "rsync-was-here" where it started, and ends with
// $RSYNC_STATUS. The command runs as root, or as the test user (TestUsers), an ordinary user sharing
// folders with another.
struct Server {
    TempDir dir;
    QString home = dir.mkdir("home");
    QString programs = dir.mkdir("programs");
    QString log = dir.filePath("out/rsync.log");
    QString look;

    Server()
    {
        dir.mkdir("out");
        const QString listing
            = QStringLiteral("{ pwd -P; for f in \"$LOOK\"/%1 \"$LOOK\"/%1/*; do "
                             "stat -c '%n %a' \"$f\"; if [ -w \"$f\" ]; then echo \"writable $f\"; fi; "
                             "done; } > '%2'\n: > rsync-was-here\nexit \"${RSYNC_STATUS:-0}\"")
                  .arg(partialName, log);
        test::executableScript(dir, "programs/rsync", listing.toUtf8());
        // Open to the test user, who may write in the login's folder and the log's.
        for (const QString& path : { dir.path(), programs, programs + "/rsync" })
            ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    // The folder "shared" in the login's folder, given to `owner` with `mode`; empty when it could not be.
    QString shared(const char* owner, mode_t mode) const
    {
        const QString folder = dir.mkdir("home/shared");
        return give(folder, owner, mode) ? folder : QString();
    }

    // The login's folder and the log's become the test user's: the command runs as that user.
    bool ownedByTestUser() const
    {
        return ::geteuid() == 0 && test::TestUsers::ensure() && give(home, test::TestUsers::testUser, 0755)
            && give(dir.filePath("out"), test::TestUsers::testUser, 0755);
    }

    // Runs the command in `shell` for `settings` and `purpose`, rsync ending with `status`; its exit status
    // and what it said. busybox's shell runs with busybox's applets first on the PATH, as on a small NAS box.
    // As the test user when `user` is.
    std::pair<int, QStringList> run(const QStringList& shell, const RemoteRsyncCommand::Settings& settings,
        int status = 0, const char* user = nullptr,
        RemoteRsyncCommand::Purpose purpose = RemoteRsyncCommand::Purpose::run) const
    {
        QProcess process;
        process.setWorkingDirectory(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        std::optional<test::BusyboxUserland> busybox;
        QString path = programs;
        if (shell.first() == "busybox")
            path += u':' + busybox.emplace().folder();
        environment.insert("PATH", path + ":/usr/local/bin:/usr/bin:/bin");
        environment.insert("RSYNC_STATUS", QString::number(status));
        environment.insert("LOOK", look);
        process.setProcessEnvironment(environment);
        QStringList arguments = shell.mid(1)
            + QStringList { "-c", RemoteRsyncCommand::program(settings, purpose), "sh", settings.target,
                  "--server", "." };
        QString program = QStandardPaths::findExecutable(shell.first());
        if (user) {
            arguments.prepend(program);
            arguments = QStringList { QStringLiteral("--reuid=%1").arg(user),
                QStringLiteral("--regid=%1").arg(user), "--init-groups", "--" }
                + arguments;
            program = "/usr/bin/setpriv";
        }
        process.start(program, arguments);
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

// The shells of servers with their userlands: dash with GNU's tools, busybox's sh with busybox's applets.
const QList<QStringList> shells { { "dash" }, { "busybox", "sh" } };

} // namespace

Q_DECLARE_METATYPE(mv::RemoteRsyncCommand::Purpose)

class tst_RemoteRsyncCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In a group's folder the command makes the partial folder sticky, or uses the sticky one there, and
    // the writer's own folder writable by its writer alone; it removes the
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
            QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 03775), 0);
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
        QCOMPARE(saw.value(0), target);
        const QString canonicalPartial = target + u'/' + partialName;
        QVERIFY2(saw.contains(canonicalPartial + " 3775"), qPrintable(saw.join(u'\n')));
        QVERIFY2(
            saw.contains(canonicalPartial + u'/' + folderOf(self) + " 2755"), qPrintable(saw.join(u'\n')));
        // Gone before rsync started, whatever their mode.
        for (const QString& name : ended) {
            const QString listed = canonicalPartial + u'/' + name + u' ';
            QVERIFY2(std::ranges::none_of(saw, [&](const QString& line) { return line.startsWith(listed); }),
                qPrintable(name));
        }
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
    // program reads back (RemoteRsyncCommand::whyNotStarted).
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
        QCOMPARE(RemoteRsyncCommand::whyNotStarted(plan, status, said),
            PartialFolder::inTheWayText("shared/" + place.sliced(folder.size() + 1), obstacle));
        QCOMPARE(QDir(hers).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "letter.txt" });
    }

    // A connection that closed before rsync received anything is a refusal only when the server said
    // nothing: a login shell that could not run the command (tcsh's words) is quoted as what it is.
    void aShellThatFailedIsNotARefusal_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("otherLines");
        QTest::addColumn<QString>("words");
        const QString refused = QStringLiteral(
            "The server 127.0.0.1 ended the connection before the command Marrowvale sent it (4 bytes) "
            "started, without saying why: it may have refused the command. Some servers refuse a long "
            "one (dropbear, one of more than 9,000 bytes); the server's log says why. Nothing was "
            "written.");
        QTest::newRow("nothing said") << 12 << QStringList() << refused;
        QTest::newRow("nothing said, ssh ended first")
            << 255 << QStringList { "", "client_loop: send disconnect: Broken pipe" } << refused;
        QTest::newRow("tcsh's words")
            << 12 << QStringList { "Unmatched '''.", "Badly placed ()'s." }
            << QStringLiteral(
                   "The shell of the server 127.0.0.1 could not run the command Marrowvale sent it "
                   "(4 bytes), so rsync did not start and nothing was backed up. It said: "
                   "“Unmatched '''. Badly placed ()'s.”");
    }
    void aShellThatFailedIsNotARefusal()
    {
        QFETCH(int, exitCode);
        QFETCH(QStringList, otherLines);
        QFETCH(QString, words);
        RunPlan plan;
        plan.server.host = QStringLiteral("127.0.0.1");
        plan.arguments = QStringList { "--rsync-path=true" };
        const QStringList errors { "rsync: connection unexpectedly closed (0 bytes received so far) [sender]",
            "rsync error: error in rsync protocol data stream (code 12) at io.c(232) [sender=3.2.7]" };

        QCOMPARE(RemoteRsyncCommand::whyNotStarted(plan, exitCode, errors, otherLines), words);
    }

    // Another user may swap anything in a folder others may write in at any moment. Swapped for a link to
    // a folder of the person's own after the command looked at it (a stand-in for rmdir or mkdir on the PATH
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
        const QString program = snapshot ? QStringLiteral("mkdir") : QStringLiteral("rmdir");
        const QString word = snapshot ? name : folderOf(self);
        // The real one first for mkdir, whose folder is then swapped; rmdir's after the swap.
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

    // A folder's mode is a whole number, and any mode that lets the person write in it works: the partial
    // folder is made with the target's bits and every right for her, who owns it (in a root:group 3070
    // folder, whose owner's bits are 0, 3770), sticky where others may write, and her own folder in it is
    // hers to write alone. Nothing is said of what only the folder's owner could do.
    void anyFolderSheMayWriteInWorks_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<bool>("rootsFolder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("partialMode");
        QTest::addColumn<QString>("ownMode");
        for (const QStringList& shell : shells) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, root:group 3070", name.constData()) << shell << true << 03070 << "3770"
                                                                   << "2750";
            QTest::addRow("%s, root:group 3775", name.constData()) << shell << true << 03775 << "3775"
                                                                   << "2755";
            QTest::addRow("%s, root:group 3770", name.constData()) << shell << true << 03770 << "3770"
                                                                   << "2750";
            QTest::addRow("%s, her own 0700", name.constData()) << shell << false << 0700 << "700"
                                                                << "700";
            QTest::addRow("%s, her own 0755", name.constData()) << shell << false << 0755 << "755"
                                                                << "755";
        }
    }
    void anyFolderSheMayWriteInWorks()
    {
        QFETCH(QStringList, shell);
        QFETCH(bool, rootsFolder);
        QFETCH(int, mode);
        QFETCH(QString, partialMode);
        QFETCH(QString, ownMode);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const QString folder = server.shared(rootsFolder ? "root" : test::TestUsers::testUser, mode_t(mode));
        QVERIFY(!folder.isEmpty());
        server.look = folder;

        const WriterIdentity her = writer("computer", "boot", "4026531836", 4242);
        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"), .snapshotNames = {}, .writer = her, .running = running }, 0,
            test::TestUsers::testUser);

        // Nothing said: what only a folder's owner may do (set its time) is not tried in root's.
        QVERIFY2(status == 0 && said.isEmpty(), qPrintable(said.join(u'\n')));
        const QStringList saw = server.rsyncSaw();
        const QString partial = folder + u'/' + partialName;
        const QString own = partial + u'/' + folderOf(her);
        QVERIFY2(saw.contains(partial + u' ' + partialMode), qPrintable(saw.join(u'\n')));
        QVERIFY2(saw.contains(own + u' ' + ownMode), qPrintable(saw.join(u'\n')));
        QVERIFY2(saw.contains("writable " + own), qPrintable(saw.join(u'\n')));
        // Tidied: an empty partial folder goes.
        QVERIFY(!QFileInfo::exists(partial));
    }

    // A folder that is not hers, where others may rename what it holds (root:group 2775, and 2070, where the
    // owner's bits are 0), is written and looked into only through a folder of her own, on every road: a
    // run with or without versions, a mirror's look and the connection test stop before anything is made,
    // saying so in a line the program reads back, and rsync never starts. Her own 2775 folder and a sticky
    // root:group 3775 one take every road.
    void aFolderOthersMayRenameInIsRefused_data()
    {
        using Purpose = RemoteRsyncCommand::Purpose;
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<Purpose>("purpose");
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<bool>("hers");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        struct Road {
            const char* name;
            Purpose purpose;
            bool versioned;
        };
        struct Folder {
            const char* name;
            bool hers;
            int mode;
            bool refused;
        };
        for (const QStringList& shell : shells) {
            const QByteArray name = shell.join(u' ').toUtf8();
            for (const Road road :
                { Road { "run", Purpose::run, false }, Road { "versions", Purpose::run, true },
                    Road { "look", Purpose::look, false }, Road { "probe", Purpose::probe, false } }) {
                for (const Folder folder : { Folder { "root:group 2775", false, 02775, true },
                         Folder { "root:group 2070", false, 02070, true },
                         Folder { "root:group 3775", false, 03775, false },
                         Folder { "her own 2775", true, 02775, false } })
                    QTest::addRow("%s, %s, %s", name.constData(), road.name, folder.name)
                        << shell << road.purpose << road.versioned << folder.hers << folder.mode
                        << folder.refused;
            }
        }
    }
    void aFolderOthersMayRenameInIsRefused()
    {
        QFETCH(QStringList, shell);
        QFETCH(RemoteRsyncCommand::Purpose, purpose);
        QFETCH(bool, versioned);
        QFETCH(bool, hers);
        QFETCH(int, mode);
        QFETCH(bool, refused);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const char* she = test::TestUsers::testUser;
        const QString folder = server.shared(hers ? she : "root", mode_t(mode));
        QVERIFY(!folder.isEmpty());
        server.look = folder;

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"),
                .snapshotNames = versioned ? QStringList { "2026-12-15_034030" } : QStringList(),
                .writer = self,
                .running = running },
            0, she, purpose);

        if (!refused) {
            QVERIFY2(status == 0, qPrintable(said.join(u'\n')));
            QCOMPARE(server.rsyncSaw().isEmpty(), purpose == RemoteRsyncCommand::Purpose::probe);
            return;
        }
        QVERIFY(status != 0);
        QVERIFY(server.rsyncSaw().isEmpty());
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        RunPlan plan;
        plan.server.path = QStringLiteral("shared");
        plan.server.user = QString::fromLatin1(she);
        QCOMPARE(RemoteRsyncCommand::whyNotStarted(plan, status, said),
            QStringLiteral(
                "Marrowvale backs up into “shared” only through a folder of your own there: others may "
                "rename what is in it (it belongs to root and is not sticky), so someone else could put a "
                "folder or link of theirs where your files go, and a restore could not trust what it reads. "
                "Choose a folder inside it as the destination (such as “shared/%1”; Marrowvale makes it "
                "yours), or ask its owner to make it sticky (chmod +t). Nothing was written.")
                .arg(QString::fromLatin1(she)));
    }

    // Owners are told by number, never by the names busybox's ls cuts to eight characters: a file of the
    // person's own where the partial folder goes, in a sticky root:group folder, is hers to remove, and one
    // of another member's is his; each is named in full.
    void ownersAreToldByNumber_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<QString>("owner");
        for (const QStringList& shell : shells) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, hers", name.constData()) << shell << QString(test::TestUsers::testUser);
            QTest::addRow("%s, another member's", name.constData())
                << shell << QString(test::TestUsers::otherUser);
        }
    }
    void ownersAreToldByNumber()
    {
        QFETCH(QStringList, shell);
        QFETCH(QString, owner);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const QString folder = server.shared("root", 03775);
        QVERIFY(!folder.isEmpty());
        const QString file = server.dir.write("home/shared/" + partialName, "a file");
        QVERIFY(give(file, qPrintable(owner), 0644));

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"), .snapshotNames = {}, .writer = self, .running = running },
            0, test::TestUsers::testUser);

        QCOMPARE(status, RemoteRsyncCommand::inTheWayStatus);
        RunPlan plan;
        plan.targetPath = QStringLiteral("shared");
        InTheWay obstacle;
        obstacle.kind = InTheWay::Kind::file;
        obstacle.owners = ItemOwners { owner, "root", owner == test::TestUsers::testUser };
        QCOMPARE(RemoteRsyncCommand::whyNotStarted(plan, status, said),
            PartialFolder::inTheWayText("shared/" + partialName, obstacle));
        QCOMPARE(TempDir::read(file), QByteArray("a file"));
    }

    // Where others may write in the target (hers, which the group writes in), a folder at the partial
    // folder's name that is not sticky is no folder the program made: any member may have renamed any folder
    // there, a folder of the person's own among them, which holds what only the backup still has. It is named
    // as in the way, and nothing in it is used or removed. Another member's sticky partial folder, as the
    // program makes it, is used, and what is his in it stays.
    void aFolderItDidNotMakeIsNeverEmptied_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("mode");
        for (const QStringList& shell : shells) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, her own folder renamed", name.constData())
                << shell << QString(test::TestUsers::testUser) << 02775;
            QTest::addRow("%s, another member's folder", name.constData())
                << shell << QString(test::TestUsers::otherUser) << 02775;
            QTest::addRow("%s, another member's partial folder", name.constData())
                << shell << QString(test::TestUsers::otherUser) << 03775;
        }
    }
    void aFolderItDidNotMakeIsNeverEmptied()
    {
        QFETCH(QStringList, shell);
        QFETCH(QString, owner);
        QFETCH(int, mode);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const QString folder = server.shared(test::TestUsers::testUser, 02775);
        QVERIFY(!folder.isEmpty());
        const QString partial = server.dir.mkdir("home/shared/" + partialName);
        QVERIFY(give(partial, qPrintable(owner), mode_t(mode)));
        const QString kept
            = server.dir.write("home/shared/" + partialName + "/b.txt", "only the backup has it");
        QVERIFY(give(kept, qPrintable(owner), 0664));
        server.look = folder;

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"), .snapshotNames = {}, .writer = self, .running = running },
            0, test::TestUsers::testUser);

        QCOMPARE(TempDir::read(kept), QByteArray("only the backup has it"));
        if (mode & S_ISVTX) {
            QVERIFY2(status == 0, qPrintable(said.join(u'\n')));
            QVERIFY(!QFileInfo::exists(partial + u'/' + folderOf(self)));
            return;
        }
        QCOMPARE(status, RemoteRsyncCommand::inTheWayStatus);
        QVERIFY(server.rsyncSaw().isEmpty());
        RunPlan plan;
        plan.targetPath = QStringLiteral("shared");
        const std::optional<QString> words = RemoteRsyncCommand::whyNotStarted(plan, status, said);
        QVERIFY(words);
        QVERIFY2(words->startsWith("Marrowvale keeps unfinished copies in “shared/" + partialName
                     + "”, but a folder it did not make stands there: it is not sticky"),
            qPrintable(*words));
        QVERIFY2(words->contains(" It belongs to " + owner
                     + ". Remove or rename it, then run the backup "
                       "again. Nothing was written."),
            qPrintable(*words));
        QCOMPARE(permissionBits(partial) & 07777, mode & 07777);
        QVERIFY(!QFileInfo::exists(partial + u'/' + folderOf(self)));
    }

    // Another member may keep folders named like the person's computer's ended writers in the partial
    // folder, each with a folder and a link to a folder of hers in it. The command removes only her own
    // ended writers' folders, and never through a link, whatever rm the server has: here busybox's, which
    // follows a folder swapped for a link while it works; his folders are swapped so (his sub-folder and
    // his link exchange names) as the command tidies (a stand-in for rmdir holds it there).
    void onlyHerOwnEndedWritersFoldersGo_data()
    {
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<bool>("herFolder");
        QTest::addColumn<int>("mode");
        for (const QStringList& shell : shells) {
            const QByteArray name = shell.join(u' ').toUtf8();
            QTest::addRow("%s, her own 2775", name.constData()) << shell << true << 02775;
            QTest::addRow("%s, root:group 3775", name.constData()) << shell << false << 03775;
        }
    }
    void onlyHerOwnEndedWritersFoldersGo()
    {
        QFETCH(QStringList, shell);
        QFETCH(bool, herFolder);
        QFETCH(int, mode);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const char* she = test::TestUsers::testUser;
        const char* he = test::TestUsers::otherUser;
        const QString hers = server.dir.mkdir("home/Documents");
        for (const QString name : { "a.txt", "b.txt", "c.txt" })
            QVERIFY(give(server.dir.write("home/Documents/" + name, "hers"), she, 0664));
        QVERIFY(give(hers, she, 02775));
        const QStringList before = test::filesBelow(hers);
        const QString folder = server.shared(herFolder ? she : "root", mode_t(mode));
        QVERIFY(!folder.isEmpty());
        const QString partial = server.dir.mkdir("home/shared/" + partialName);
        QVERIFY(give(partial, she, 03775));
        const QString earlier = folderOf(writer("computer", "an-earlier-boot", "4026531836", 4242));
        const QString dead = folderOf(writer("computer", "boot", "4026531836", 9999999));
        const QString herEnded = folderOf(writer("computer", "an-older-boot", "4026531836", 17));
        QStringList his;
        for (const QString& name : { earlier, dead }) {
            const QString path = partial + u'/' + name;
            QVERIFY(QDir().mkpath(path + "/sub"));
            server.dir.write(path.sliced(server.dir.path().size() + 1) + "/sub/his.txt", "his");
            QVERIFY(QFile::link(hers, path + "/mine"));
            for (const QString& entry : { path + "/sub/his.txt", path + "/sub", path + "/mine", path })
                QVERIFY(give(entry, he, entry.endsWith("his.txt") ? 0664 : 02775));
            his << path;
        }
        const QString ownEnded = partial + u'/' + herEnded;
        QVERIFY(QDir().mkpath(ownEnded + "/sub"));
        server.dir.write(ownEnded.sliced(server.dir.path().size() + 1) + "/sub/temporary", "hers, left");
        for (const QString& entry : { ownEnded + "/sub/temporary", ownEnded + "/sub", ownEnded })
            QVERIFY(give(entry, she, entry.endsWith("temporary") ? 0644 : 02755));
        // busybox's rm and rmdir where the shell is busybox's; the stand-in holds the first rmdir of her
        // ended writer's folder's sub-folder.
        std::optional<test::BusyboxUserland> busybox;
        if (shell.first() == "busybox")
            busybox.emplace();
        const test::HeldCommand rmdir(QStringLiteral("rmdir"), QStringLiteral("sub"),
            busybox ? busybox->folder() + "/rmdir" : QString());
        QVERIFY(QFile::copy(rmdir.folder() + "/rmdir", server.programs + "/rmdir"));

        std::pair<int, QStringList> result;
        QThread* command = QThread::create([&] {
            result = server.run(shell,
                { .target = QStringLiteral("shared"),
                    .snapshotNames = {},
                    .writer = self,
                    .running = running },
                0, she);
        });
        command->start();
        QTRY_VERIFY_WITH_TIMEOUT(rmdir.isHeld() || command->isFinished(), 60000);
        for (const QString& path : std::as_const(his)) {
            if (rmdir.isHeld()) {
                QVERIFY(QDir().rename(path + "/sub", path + "/swap"));
                QVERIFY(QDir().rename(path + "/mine", path + "/sub"));
                QVERIFY(QDir().rename(path + "/swap", path + "/mine"));
            }
        }
        rmdir.release();
        QTRY_VERIFY_WITH_TIMEOUT(command->isFinished(), 60000);
        delete command;

        QVERIFY2(result.first == 0, qPrintable(result.second.join(u'\n')));
        QCOMPARE(test::filesBelow(hers), before);
        for (const QString& path : std::as_const(his))
            QCOMPARE(TempDir::read(path + "/mine/his.txt"), QByteArray("his"));
        QVERIFY(!QFileInfo::exists(ownEnded));
    }

    // The new snapshot is the folder the command made and entered: another member who renames it aside
    // and her first snapshot to its name in her folder the group writes in, and moves the partial folder
    // into that one, as the command prepares it (a stand-in for mkdir holds it there), never has rsync
    // write into her first snapshot.
    void rsyncWritesOnlyTheSnapshotItMade_data()
    {
        QTest::addColumn<QStringList>("shell");
        for (const QStringList& shell : shells)
            QTest::newRow(qPrintable(shell.join(u' '))) << shell;
    }
    void rsyncWritesOnlyTheSnapshotItMade()
    {
        QFETCH(QStringList, shell);
        Server server;
        if (!server.ownedByTestUser())
            QSKIP("an ordinary user's folders need root to make");
        const char* she = test::TestUsers::testUser;
        const QString folder = server.shared(she, 02775);
        QVERIFY(!folder.isEmpty());
        const QStringList names { "2026-12-15_034030", "2026-12-15_034031" };
        const QString first = server.dir.mkdir("home/shared/" + names.first());
        QVERIFY(give(server.dir.write("home/shared/" + names.first() + "/a.txt", "first"), she, 0664));
        QVERIFY(give(first, she, 02775));
        const QStringList before
            = QDir(first).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString made = folder + u'/' + names.last();
        const test::HeldCommand mkdir(QStringLiteral("mkdir"), folderOf(self));
        QVERIFY(QFile::copy(mkdir.folder() + "/mkdir", server.programs + "/mkdir"));

        std::pair<int, QStringList> result;
        QThread* command = QThread::create([&] {
            const mode_t previous = ::umask(002);
            result = server.run(shell,
                { .target = QStringLiteral("shared"),
                    .snapshotNames = names,
                    .writer = self,
                    .running = running },
                0, she);
            ::umask(previous);
        });
        command->start();
        QTRY_VERIFY_WITH_TIMEOUT(mkdir.isHeld() || command->isFinished(), 60000);
        QVERIFY2(mkdir.isHeld(), qPrintable(result.second.join(u'\n')));
        QVERIFY(QDir().rename(made, made + ".aside"));
        QVERIFY(QDir().rename(first, made));
        QVERIFY(QDir().rename(made + ".aside/" + partialName, made + u'/' + partialName));
        mkdir.release();
        QTRY_VERIFY_WITH_TIMEOUT(command->isFinished(), 60000);
        delete command;

        QCOMPARE(result.first, 12);
        QVERIFY(server.rsyncSaw().isEmpty());
        QCOMPARE(result.second.value(0),
            "rsync: the new snapshot folder shared/" + names.last()
                + " was moved as it was prepared; nothing was written");
        QVERIFY(!QFileInfo::exists(made + "/rsync-was-here"));
        QCOMPARE(TempDir::read(made + "/a.txt"), QByteArray("first"));
    }

    // rsync starts in the folder it writes, and its temporary files go in the writer's own folder the
    // command entered and checked, held open and named to rsync as /proc/self/fd/3: another member who
    // renames the partial folder aside as rsync starts (the stand-in does) takes her own folder with it,
    // and never puts another at the name rsync uses.
    void rsyncGetsTheFoldersItWasGivenOpen_data()
    {
        QTest::addColumn<QStringList>("shell");
        for (const QStringList& shell : shells)
            QTest::newRow(qPrintable(shell.join(u' '))) << shell;
    }
    void rsyncGetsTheFoldersItWasGivenOpen()
    {
        QFETCH(QStringList, shell);
        Server server;
        const QString folder = server.dir.mkdir("home/shared");
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        test::executableScript(server.dir, "programs/rsync",
            QStringLiteral("{ pwd -P; echo \"$1\"; mv %1 aside && readlink /proc/self/fd/3; } > '%2'")
                .arg(partialName, server.log)
                .toUtf8());

        const auto [status, said] = server.run(shell,
            { .target = QStringLiteral("shared"), .snapshotNames = {}, .writer = self, .running = running });

        QVERIFY2(status == 0, qPrintable(said.join(u'\n')));
        const QString canonical = QDir(folder).canonicalPath();
        QCOMPARE(server.rsyncSaw(),
            QStringList({ canonical, "--temp-dir=/proc/self/fd/3", canonical + "/aside/" + folderOf(self) }));
    }
};

QTEST_GUILESS_MAIN(tst_RemoteRsyncCommand)
#include "tst_RemoteRsyncCommand.moc"

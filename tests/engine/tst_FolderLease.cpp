#include "engine/lease/FolderOwner.h"
#include "engine/lease/LeaseFile.h"
#include "engine/lease/LeaseMark.h"
#include "engine/lease/LeaseSightings.h"
#include "support/EndedProcess.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/SshServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

WriterIdentity computerNamed(const QString& name, qint64 processID = QCoreApplication::applicationPid())
{
    WriterIdentity identity { name + "-id", name, "ann", name + "-launch", processID, "boot-1",
        "4026531836" };
    return identity;
}

const WriterIdentity self = computerNamed("alpha");

// A process id no process has: above the kernel's highest.
constexpr qint64 noProcess = 4'194'305;

QByteArray markOf(const WriterIdentity& writer, qint64 beat)
{
    return LeaseFile::content(writer, "hold-1", beat);
}

} // namespace

class tst_FolderLease : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // Whether a mark may be taken over, from what it says and how it changed between two looks on this
    // computer's steady clock; never from a clock of the computer that wrote it.
    void staleness_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second"); // empty: one look only
        QTest::addColumn<int>("secondsBetween");
        QTest::addColumn<bool>("stale");

        const WriterIdentity other = computerNamed("beta");
        WriterIdentity ended = self;
        ended.processID = noProcess;
        WriterIdentity earlierBoot = self;
        earlierBoot.bootID = "boot-0";
        const QByteArray cutShort = "Marrowvale writer\ncomputer-id=beta-id\n";

        QTest::newRow("another computer's, first look") << markOf(other, 1) << QByteArray() << 0 << false;
        QTest::newRow("another computer's, unchanged just under the bound")
            << markOf(other, 1) << markOf(other, 1) << 89 << false;
        QTest::newRow("another computer's, unchanged for the bound")
            << markOf(other, 1) << markOf(other, 1) << 90 << true;
        QTest::newRow("another computer's, written again since")
            << markOf(other, 1) << markOf(other, 2) << 600 << false;
        QTest::newRow("this computer's, its process ended") << markOf(ended, 1) << QByteArray() << 0 << true;
        QTest::newRow("this computer's, from an earlier boot")
            << markOf(earlierBoot, 1) << QByteArray() << 0 << true;
        WriterIdentity anotherLaunch = self;
        anotherLaunch.instance = "alpha-another-launch";
        QTest::newRow("this computer's, its process runs")
            << markOf(anotherLaunch, 1) << QByteArray() << 0 << false;
        QTest::newRow("this launch's, held by none of its runs")
            << markOf(self, 1) << QByteArray() << 0 << true;
        // Seen from outside a sandbox, the process id of a copy inside it names no process here.
        WriterIdentity sandboxed = ended;
        sandboxed.instance = "alpha-sandboxed-launch";
        sandboxed.pidNamespace = "4026599999";
        QTest::newRow("this computer's, in another PID namespace, first look")
            << markOf(sandboxed, 1) << QByteArray() << 0 << false;
        QTest::newRow("this computer's, in another PID namespace, unchanged for the bound")
            << markOf(sandboxed, 1) << markOf(sandboxed, 1) << 90 << true;
        // As earlier versions wrote it: no namespace, so its process id may be another namespace's.
        const QByteArray earlierVersion
            = "Marrowvale writer\ncomputer-id=alpha-id\ncomputer=alpha\nuser=ann\n"
              "instance=alpha-earlier-launch\nhold=hold-1\npid=4194305\nboot=boot-1\n"
              "beat=0000000000000000001\n";
        QTest::newRow("an earlier version's, its process ended, first look")
            << earlierVersion << QByteArray() << 0 << false;
        QTest::newRow("an earlier version's, unchanged for the bound")
            << earlierVersion << earlierVersion << 90 << true;
        QTest::newRow("cut short as it was written, first look") << cutShort << QByteArray() << 0 << false;
        QTest::newRow("cut short, unchanged for the bound") << cutShort << cutShort << 90 << true;
    }
    void staleness()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, secondsBetween);
        QFETCH(bool, stale);

        LeaseSightings sightings;
        const bool firstStale = sightings.isStale("file:/nas", first, self, 1000s);
        if (second.isEmpty()) {
            QCOMPARE(firstStale, stale);
            return;
        }
        QVERIFY(!firstStale);
        QCOMPARE(sightings.isStale("file:/nas", second, self, 1000s + std::chrono::seconds(secondsBetween)),
            stale);
    }

    // Writers racing for one folder: exactly one takes it, the others are told its computer, and only the
    // winner's letting go removes the mark.
    void oneOfRacingWritersTakesTheFolder()
    {
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        const auto sightings = std::make_shared<LeaseSightings>();
        std::vector<std::shared_ptr<LeaseMark>> marks;
        QList<QFuture<std::expected<void, PreflightFailure>>> takes;
        for (int i = 0; i < 8; ++i) {
            marks.push_back(
                std::make_shared<LeaseMark>(computerNamed(QString("laptop%1").arg(i)), sightings));
            takes.append(
                QtConcurrent::run([mark = marks.back(), folder] { return mark->take(folder, false, 0s); }));
        }
        int winner = -1;
        QStringList told;
        for (int i = 0; i < 8; ++i) {
            const std::expected<void, PreflightFailure> taken = takes[i].result();
            if (taken) {
                QCOMPARE(winner, -1);
                winner = i;
                continue;
            }
            QVERIFY(taken.error().folderTaken);
            told.append(taken.error().message);
        }
        QVERIFY(winner >= 0);
        const QString mark = folder + "/" + LeaseFile::fileName;
        const std::optional<LeaseFile::Record> record = LeaseFile::parse(test::TempDir::read(mark));
        QVERIFY(record);
        QCOMPARE(record->writer.computerName, QString("laptop%1").arg(winner));
        for (const QString& message : std::as_const(told))
            QCOMPARE(
                message, QString("Backing up from laptop%1 into this folder; this run waits.").arg(winner));

        for (int i = 0; i < 8; ++i) {
            if (i != winner)
                marks[size_t(i)]->release();
        }
        QVERIFY(QFileInfo::exists(mark));
        marks[size_t(winner)]->refresh();
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->beat, 2);
        marks[size_t(winner)]->release();
        QVERIFY(!QFileInfo::exists(mark));
    }

    // A writer not heard from for the bound (its computer asleep) is taken over: the next writer's take sets
    // its mark aside, and when it wakes, its refresh finds the mark is not its own any more and lets go of it
    // without touching the new one.
    void aWriterNotHeardFromIsTakenOver()
    {
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        const QString mark = folder + "/" + LeaseFile::fileName;
        LeaseMark sleeper(computerNamed("alpha"), std::make_shared<LeaseSightings>());
        QVERIFY(sleeper.take(folder, false, 0s));

        LeaseMark next(computerNamed("beta"), std::make_shared<LeaseSightings>());
        const std::expected<void, PreflightFailure> first = next.take(folder, false, 5s);
        QVERIFY(!first);
        QCOMPARE(first.error().message, "Backing up from alpha into this folder; this run waits.");
        QVERIFY(!next.take(folder, false, 5s + LeaseSightings::staleAfter - 1ms));
        QVERIFY(next.take(folder, false, 5s + LeaseSightings::staleAfter));
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->writer.computerName, "beta");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { LeaseFile::fileName });

        sleeper.refresh();
        QVERIFY(!sleeper.isHeld());
        sleeper.release();
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->writer.computerName, "beta");
        next.release();
        QVERIFY(!QFileInfo::exists(mark));
    }

    // Only another writer's mark in the folder the mark was made in means another backup took it over. A
    // folder renamed aside between two steps (by whoever may rename in the folder above), or another folder
    // put at its name holding another backup's mark, is not: the steps go on in the folder the mark is in,
    // or, on a server, do nothing at the name, and never touch the other backup's mark.
    void onlyAnotherWritersMarkIsATakeover_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("change"); // "aside", "replaced": the folder renamed; "taken": the mark
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<bool>("markLeftAside"); // whether the renamed folder still holds this run's mark
        for (const bool onServer : { false, true }) {
            const char* place = onServer ? "server" : "drive";
            QTest::addRow("%s, folder renamed aside", place) << onServer << "aside" << false << onServer;
            QTest::addRow("%s, another backup's folder put at its name", place)
                << onServer << "replaced" << false << onServer;
            QTest::addRow("%s, another backup took the mark over", place)
                << onServer << "taken" << true << false;
        }
    }
    void onlyAnotherWritersMarkIsATakeover()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, change);
        QFETCH(bool, takenOver);
        QFETCH(bool, markLeftAside);
        std::optional<test::SshServer> server;
        if (onServer)
            server.emplace();
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        const QString aside = dir.path() + "/shared.aside";
        const QString markName = QLatin1String(LeaseFile::fileName);
        const QByteArray othersMark = LeaseFile::content(computerNamed("beta"), "hold-2", 1);
        LeaseMark lease(self, std::make_shared<LeaseSightings>());
        QVERIFY(onServer ? lease.take(server->destination(folder), false, false, 0s)
                         : lease.take(folder, false, 0s));

        if (change != "taken")
            QVERIFY(QDir().rename(folder, aside));
        if (change != "aside")
            dir.write("shared/" + markName, othersMark);
        QCOMPARE(lease.refresh(), takenOver);
        lease.release();

        QCOMPARE(lease.wasTakenOver(), takenOver);
        if (change != "aside")
            QCOMPARE(test::TempDir::read(folder + "/" + markName), othersMark);
        if (change != "taken")
            QCOMPARE(QFileInfo::exists(aside + "/" + markName), markLeftAside);
    }

    // A second copy of the program in a PID namespace of its own (as a sandbox runs it), whose process id
    // names no process here, is another writer while it writes: its mark is taken over only once not written
    // again for the bound, as another computer's.
    void aCopyInAPidNamespaceOfItsOwnIsJudgedByItsBeat()
    {
        if (::geteuid() != 0)
            QSKIP("a PID namespace of its own needs root");
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        pid_t unseen = 30'000;
        while (unseen > 300 && !(::kill(unseen, 0) != 0 && errno == ESRCH))
            --unseen;
        QProcess copy;
        copy.start(MV_FOLDER_TAKER, { "--own-pid-namespace", QString::number(unseen), folder, "0" });
        QVERIFY(copy.waitForReadyRead(60'000));
        QCOMPARE(copy.readLine(), "taken\n");
        const std::optional<LeaseFile::Record> record
            = LeaseFile::parse(test::TempDir::read(folder + "/" + LeaseFile::fileName));
        QVERIFY(record);
        QCOMPARE(record->writer.processID, qint64(unseen));
        QVERIFY(record->writer.pidNamespace != WriterIdentity::thisProcess().pidNamespace);
        QVERIFY(::kill(unseen, 0) != 0 && errno == ESRCH);

        LeaseMark here(std::nullopt, std::make_shared<LeaseSightings>());
        const std::expected<void, PreflightFailure> first = here.take(folder, false, 1000s);
        QVERIFY(!first);
        QVERIFY(first.error().folderTaken);
        QCOMPARE(first.error().message,
            QString("Backing up from %1 into this folder; this run waits.").arg(record->writer.computerName));
        QVERIFY(!here.take(folder, false, 1000s + LeaseSightings::staleAfter - 1ms));
        QVERIFY(here.take(folder, false, 1000s + LeaseSightings::staleAfter));
        here.release();
        copy.closeWriteChannel();
        QVERIFY(copy.waitForFinished(60'000));
        QCOMPARE(copy.exitCode(), 0);
    }

    // Another user's run meets what this user left in a folder both write in, or what was planted there: a
    // live mark is another writer's, waited for, and one of this computer's, or one it cannot read, is told
    // by the name of the user whose it is; what stays once stale is removed, or, in a folder with the sticky
    // bit where this user may not, named with whose it is and who may remove it, without a retry. The other
    // user is "nobody", running a copy of the program.
    void anotherUsersFileAtTheMarksPlace_data()
    {
        QTest::addColumn<uint>("folderMode");
        // "stopped", "live" (another computer's), "running here" (a run of this computer's), "not a mark" or
        // "link"
        QTest::addColumn<QString>("planted");
        QTest::addColumn<uint>("fileMode");
        QTest::addColumn<QStringList>("looks"); // seconds on the other user's steady clock
        QTest::addColumn<QStringList>("told"); // a line per look; %1: the folder, %2: this computer's name

        const QString waits = "refused 1 1 %1 Nothing was written; run it again once that backup is done.";
        const QString noRemoval
            = " You cannot remove it: it belongs to root, and in this folder only a file's "
              "owner, the folder's owner (root) or an administrator may. Ask one of them to "
              "remove it, then run the backup again. Nothing was written.";
        const QString stopped = "refused 0 0 .marrowVale-writer in %1 is the mark of a backup of root on %2 "
                                "that no longer runs."
            + noRemoval;
        const QString unreadable
            = "refused 0 0 .marrowVale-writer in %1 cannot be read and has not changed for a "
              "while: the mark of a backup that no longer runs."
            + noRemoval;
        const QString stranger
            = "refused 0 0 .marrowVale-writer in %1 is not a file Marrowvale wrote." + noRemoval;

        QTest::newRow("a stopped backup's mark, sticky folder")
            << 01777u << "stopped" << 0644u << QStringList { "0" } << QStringList { stopped };
        QTest::newRow("a live mark it cannot read")
            << 0777u << "live" << 0600u << QStringList { "0" }
            << QStringList { waits.arg(
                   "Another user, root, is backing up into this folder; this run waits.") };
        QTest::newRow("a live mark of another user of this computer")
            << 0777u << "running here" << 0644u << QStringList { "0" }
            << QStringList { waits.arg(
                   "Another user, root, is backing up into this folder; this run waits.") };
        QTest::newRow("a mark it cannot read, unchanged for the bound")
            << 0777u << "live" << 0600u << QStringList { "0", "90" }
            << QStringList { waits.arg("Another user, root, is backing up into this folder; this run waits."),
                   "taken" };
        QTest::newRow("a mark it cannot read, unchanged for the bound, sticky folder")
            << 01777u << "live" << 0600u << QStringList { "0", "90" }
            << QStringList { waits.arg("Another user, root, is backing up into this folder; this run waits."),
                   unreadable };
        QTest::newRow("no mark, unchanged for the bound, sticky folder")
            << 01777u << "not a mark" << 0644u << QStringList { "0", "90" }
            << QStringList { waits.arg("Backing up from another computer into this folder; this run waits."),
                   stranger };
        QTest::newRow("a link, sticky folder")
            << 01777u << "link" << 0777u << QStringList { "0" } << QStringList { stranger };
    }
    void anotherUsersFileAtTheMarksPlace()
    {
        QFETCH(uint, folderMode);
        QFETCH(QString, planted);
        QFETCH(uint, fileMode);
        QFETCH(QStringList, looks);
        QFETCH(QStringList, told);
        if (::geteuid() != 0 || ::getpwnam("nobody") == nullptr)
            QSKIP("running a copy as another user needs root and the user nobody");

        test::TempDir dir;
        QVERIFY(QFile::setPermissions(dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther));
        const QString folder = dir.mkdir("shared");
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        const QString mark = folder + "/" + LeaseFile::fileName;
        WriterIdentity writer = WriterIdentity::thisProcess();
        writer.user = "root";
        if (planted == "stopped")
            writer.processID = test::endedProcess();
        else if (planted == "live")
            writer.computerID = "another-computer";
        if (planted == "link")
            QVERIFY(QFile::link(dir.path(), mark));
        else
            dir.write("shared/" + QString(LeaseFile::fileName),
                planted == "not a mark" ? QByteArray("notes\n") : LeaseFile::content(writer, "hold-1", 1));
        if (planted != "link")
            QCOMPARE(::chmod(QFile::encodeName(mark).constData(), fileMode), 0);

        QProcess copy;
        copy.start(MV_FOLDER_TAKER, QStringList { "--as-user", "nobody", folder } + looks);
        QVERIFY(copy.waitForStarted(60'000));
        copy.closeWriteChannel();
        QVERIFY(copy.waitForFinished(60'000));
        QVERIFY2(copy.exitCode() == 0, copy.readAllStandardError().constData());
        QStringList expected;
        for (const QString& line : std::as_const(told))
            expected << QString(line).replace("%1", folder).replace("%2", writer.computerName);
        QCOMPARE(QString::fromUtf8(copy.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);
        QCOMPARE(QFileInfo::exists(mark) || QFileInfo(mark).isSymLink(), told.last() != "taken");
    }

    // What this program writes in a folder (its mark, a versioned folder's owner) is readable by whoever may
    // write there, whatever the user's umask, on a drive and on a server.
    void whatItWritesIsReadableByAll_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("drive") << false;
        QTest::newRow("server") << true;
    }
    void whatItWritesIsReadableByAll()
    {
        QFETCH(bool, onServer);
        const mode_t previous = ::umask(077);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        // Started under the umask, which the server's sessions then keep.
        std::optional<test::SshServer> server;
        if (onServer)
            server.emplace();
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        LeaseMark lease(computerNamed("alpha"), std::make_shared<LeaseSightings>());
        QVERIFY(onServer ? lease.take(server->destination(folder), false, true, 0s)
                         : lease.take(folder, true, 0s));
        for (const char* name : { LeaseFile::fileName, FolderOwner::fileName }) {
            struct stat status { };
            QCOMPARE(::stat(QFile::encodeName(folder + "/" + name).constData(), &status), 0);
            QCOMPARE(status.st_mode & 0777, mode_t(0644));
        }
        lease.release();
    }

    // A versioned folder is refused to a run that is not its owner's, saying whose versions it keeps; a
    // computer of the owner's name and user is told it may be that computer set up again, and how to go on.
    void aVersionedFolderOfAnotherIsRefused_data()
    {
        QTest::addColumn<QByteArray>("ownerFile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("told"); // %1: the folder

        QTest::newRow("another computer")
            << FolderOwner::content(computerNamed("beta")) << "This folder keeps another computer's versions"
            << "This folder keeps the versions of ann on beta; versions from two "
               "computers in one folder would remove each other's. Choose a "
               "folder of its own for this backup's versions. Nothing was written.";
        WriterIdentity earlier = self;
        earlier.computerID = "alpha-before-it-was-set-up-again";
        QTest::newRow("this computer's name and user, set up again")
            << FolderOwner::content(earlier) << "This folder keeps another installation's versions"
            << "This folder keeps the versions of ann on alpha, begun by another installation of a computer "
               "of "
               "that name; versions from two computers in one folder would remove each other's. If this is "
               "that "
               "computer, set up again, remove .marrowVale-owner from %1 to go on keeping its versions "
               "there; "
               "otherwise choose a folder of its own for this backup's versions. Nothing was written.";
    }
    void aVersionedFolderOfAnotherIsRefused()
    {
        QFETCH(QByteArray, ownerFile);
        QFETCH(QString, title);
        QFETCH(QString, told);
        test::TempDir dir;
        const QString folder = dir.mkdir("versions");
        dir.write("versions/" + QString(FolderOwner::fileName), ownerFile);

        LeaseMark lease(self, std::make_shared<LeaseSightings>());
        const std::expected<void, PreflightFailure> taken = lease.take(folder, true, 0s);
        QVERIFY(!taken);
        QCOMPARE(taken.error().title, title);
        QCOMPARE(taken.error().combined(), told.replace("%1", folder));
        QVERIFY(!taken.error().worthRetrying);
        QVERIFY(!QFileInfo::exists(folder + "/" + LeaseFile::fileName));
        QCOMPARE(test::TempDir::read(folder + "/" + FolderOwner::fileName), ownerFile);
    }

    // A versioned folder's owner file that names nobody (cut short as it was first written) is adopted only
    // when it is this user's: another user's is never overwritten, and the run is refused saying what stands
    // there, on a drive and on a server.
    void anOwnerFileThatNamesNobody_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("othersFile");
        QTest::newRow("this user's, drive") << false << false;
        QTest::newRow("another user's, drive") << false << true;
        QTest::newRow("this user's, server") << true << false;
        QTest::newRow("another user's, server") << true << true;
    }
    void anOwnerFileThatNamesNobody()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, othersFile);
        const passwd* nobody = ::getpwnam("nobody");
        if (othersFile && (::geteuid() != 0 || nobody == nullptr))
            QSKIP("giving a file to another user needs root and the user nobody");
        std::optional<test::SshServer> server;
        if (onServer)
            server.emplace();
        test::TempDir dir;
        const QString folder = dir.mkdir("versions");
        const QByteArray cutShort = FolderOwner::content(self).left(30);
        const QString ownerFile = dir.write("versions/" + QString(FolderOwner::fileName), cutShort);
        if (othersFile)
            QCOMPARE(::chown(QFile::encodeName(ownerFile).constData(), nobody->pw_uid, nobody->pw_gid), 0);

        LeaseMark lease(self, std::make_shared<LeaseSightings>());
        const std::expected<void, PreflightFailure> taken = onServer
            ? lease.take(server->destination(folder), false, true, 0s)
            : lease.take(folder, true, 0s);
        QCOMPARE(bool(taken), !othersFile);
        if (othersFile) {
            QCOMPARE(taken.error().title, "Something unknown is in the destination folder");
            QVERIFY2(taken.error().combined().contains(".marrowVale-owner in "),
                qPrintable(taken.error().combined()));
            QCOMPARE(test::TempDir::read(ownerFile), cutShort);
            QCOMPARE(QFileInfo(ownerFile).ownerId(), nobody->pw_uid);
            QVERIFY(!QFileInfo::exists(folder + "/" + LeaseFile::fileName));
        } else {
            QCOMPARE(test::TempDir::read(ownerFile), FolderOwner::content(self));
            lease.release();
        }
    }

    // A lease ends with its run. A take under way as it ends (its folder on a share that stopped answering)
    // removes the mark it made once the share answers, and a take after the end writes nothing.
    void aTakeAfterTheEndWritesNothing()
    {
        test::TempDir dir;
        const QString root = dir.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, dir.mkdir("shared"));
        const QString folder = dir.filePath("shared");
        const auto lease = std::make_shared<LeaseMark>(self, std::make_shared<LeaseSightings>());
        f.share.hang();
        QFuture<std::expected<void, PreflightFailure>> taking
            = QtConcurrent::run([lease, folder] { return lease->take(folder, true, 0s); });
        MV_TRY_VERIFY(f.share.wasAsked());

        QVERIFY(!lease->end());
        f.share.answer();
        QVERIFY(!taking.result());
        QVERIFY(!lease->isHeld());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        QVERIFY(!lease->take(folder, true, 0s));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_FolderLease)
#include "tst_FolderLease.moc"

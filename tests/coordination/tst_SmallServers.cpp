#include "engine/lease/ServerLeasePlace.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/SSHCommand.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/RsyncTransfer.h"
#include "support/BusyboxUserland.h"
#include "support/CoordinatorHarness.h"
#include "support/DropbearServer.h"
#include "support/EnumCompare.h"
#include "support/ExecutableScript.h"
#include "support/IgnoringListener.h"
#include "support/IntegrationTimeout.h"
#include "support/LoginShellUser.h"
#include "support/ManualClock.h"
#include "support/ManyProcesses.h"
#include "support/SshServer.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs to the servers small NAS boxes and routers are: Debian's dropbear, which refuses a command longer than
// 9,000 bytes, logging in an ordinary user, with the system's tools or busybox's applets first on the PATH,
// while a few hundred processes run on the computer. Real rsync, a real dropbear started by the test.

using namespace mv;

using Harness = mv::test::CoordinatorHarness;
using mv::test::DropbearServer;
using mv::test::TempDir;

namespace {

const QUrl noGoogle(QStringLiteral("http://127.0.0.1:9"));

QString errorOf(const BackupRunRecord& row)
{
    return row.errorSummary.value_or(QStringLiteral("none"));
}

// The server's folders, on this computer: `path` given to `owner` (the login's user, or root) and the
// test users' group, with `mode`.
bool give(const QString& path, const char* owner, mode_t mode)
{
    const passwd* user = ::getpwnam(owner);
    const group* shared = ::getgrnam(test::TestUsers::sharedGroup);
    const QByteArray name = QFile::encodeName(path);
    return user && shared && ::chown(name.constData(), user->pw_uid, shared->gr_gid) == 0
        && ::chmod(name.constData(), mode) == 0;
}

// A dropbear server, with busybox's applets first on its PATH when asked, and its folders on this computer:
// a folder the login's user may reach, in which a test makes the ones it writes in.
struct SmallServer {
    std::optional<test::BusyboxUserland> userland;
    DropbearServer server;
    TempDir nas;

    explicit SmallServer(bool busybox = false)
        : userland(busybox ? std::optional<test::BusyboxUserland>(std::in_place) : std::nullopt)
        , server({ .pathFirst = userland ? userland->folder() : QString() })
    {
        QFile::setPermissions(nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }

    // The folder `relative` (and those above it), given to `owner` with `mode`; empty when it could not be.
    QString folder(const QString& relative, const char* owner, mode_t mode) const
    {
        const QString path = nas.mkdir(relative);
        return give(path, owner, mode) ? path : QString();
    }

    // A job of `h` backing up into `folder` on the server.
    BackupJob job(Harness& h, const QString& folder, BackupMode mode) const
    {
        BackupJob job
            = h.addJob("Docs", test::ssh(DropbearServer::user(), server.host(), server.port(), folder), mode);
        job.destinations[0].identityFile = server.identityFile();
        h.store.replaceJob(job);
        return job;
    }
};

} // namespace

class tst_SmallServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("dropbear logs in a test user: the tests need root");
        QVERIFY(test::TestUsers::ensure());
    }

    // Every road to the server, as the person's own folder or a group's (root:group 2775, and 2070, where
    // the owner's bits are 0), directly in a folder of root's or in a group's root:group 2775 folder:
    // incremental, mirror (previewed first) and versioned runs, each with the folder's mark, end in success
    // with the files there, and the command sets no time only a folder's owner may; whatever runs on the
    // computer: 250 processes, and 40 more that carry the program's name. A group's folder that is not
    // sticky, chosen itself as the destination, takes no run: any member could rename what she keeps
    // there. The run stops before anything is written, saying so.
    void everyRoadReachesDropbear_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("busybox");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("inGroupFolder");
        QTest::addColumn<bool>("refused");
        for (const bool busybox : { false, true }) {
            const char* userland = busybox ? "busybox" : "system tools";
            for (const BackupMode mode :
                { BackupMode::incremental, BackupMode::mirror, BackupMode::versioned }) {
                const QByteArray name = toString(mode).toUtf8();
                QTest::addRow("%s, %s, her own folder", userland, name.constData())
                    << mode << busybox << QString(test::TestUsers::testUser) << 0755 << false << false;
                QTest::addRow("%s, %s, root:group 2775", userland, name.constData())
                    << mode << busybox << QStringLiteral("root") << 02775 << false << true;
                QTest::addRow("%s, %s, her own folder in a group's", userland, name.constData())
                    << mode << busybox << QString(test::TestUsers::testUser) << 02775 << true << false;
            }
            QTest::addRow("%s, incremental, root:group 2070", userland)
                << BackupMode::incremental << busybox << QStringLiteral("root") << 02070 << false << true;
            QTest::addRow("%s, incremental, root:group 3775", userland)
                << BackupMode::incremental << busybox << QStringLiteral("root") << 03775 << false << false;
            QTest::addRow("%s, versioned, root:group 3775 in a group's", userland)
                << BackupMode::versioned << busybox << QStringLiteral("root") << 03775 << true << false;
        }
    }
    void everyRoadReachesDropbear()
    {
        QFETCH(BackupMode, mode);
        QFETCH(bool, busybox);
        QFETCH(QString, owner);
        QFETCH(int, folderMode);
        QFETCH(bool, inGroupFolder);
        QFETCH(bool, refused);
        const test::ManyProcesses running(250, 40);
        const SmallServer small(busybox);
        const DropbearServer& server = small.server;
        if (inGroupFolder)
            QVERIFY(!small.folder("grp", "root", 02775).isEmpty());
        const QString folder
            = small.folder(inGroupFolder ? "grp/shared" : "shared", qPrintable(owner), mode_t(folderMode));
        QVERIFY(!folder.isEmpty());
        Harness h(noGoogle);

        h.enqueue(small.job(h, folder, mode), mode == BackupMode::mirror && !refused);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        if (refused) {
            QCOMPARE(row.result, RunResult::failed);
            QCOMPARE(errorOf(row),
                QStringLiteral(
                    "Marrowvale backs up into “%1” only through a folder of your own there: others may "
                    "rename what is in it (it belongs to root and is not sticky), so someone else could put "
                    "a folder or link of theirs where your files go, and a restore could not trust what it "
                    "reads. Choose a folder inside it as the destination (such as “%1/%2”; Marrowvale makes "
                    "it yours), or ask its owner to make it sticky (chmod +t). Nothing was written.")
                    .arg(folder, DropbearServer::user()));
            QCOMPARE(
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList());
            QVERIFY2(!server.log().contains("String too long"), server.log().constData());
            return;
        }
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row) + '\n' + server.log()));
        QString written = folder;
        if (mode == BackupMode::versioned) {
            const QStringList snapshots = QDir(folder).entryList({ "20*" }, QDir::Dirs);
            QCOMPARE(snapshots.size(), 1);
            written += u'/' + snapshots.first();
        }
        QCOMPARE(TempDir::read(written + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(TempDir::read(written + "/b.txt"), QByteArray("beta"));
        QVERIFY(!QFileInfo::exists(written + "/.rsync-partial"));
        QVERIFY(row.logPath);
        const QString log = QString::fromUtf8(TempDir::read(*row.logPath));
        QVERIFY2(!log.contains("touch:"), qPrintable(log));
        QVERIFY2(!server.log().contains("String too long"), server.log().constData());
    }

    // Whatever the login shell, the program's commands run as they are sent: the csh family ends a quoted
    // word at a line end and expands "!" inside quotes, fish reads backslashes in them. For each login shell
    // installed, on OpenSSH's sshd and on dropbear: the connection test passes, incremental, mirror
    // (previewed first) and versioned runs, each with the folder's mark, end in success with the files
    // there, a run's partial folder is removed on request, and nothing is left in the login's home.
    void everyLoginShellRunsEveryRoad_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<bool>("dropbear");
        for (const char* shell : { "/bin/bash", "/bin/dash", "/usr/bin/tcsh", "/usr/bin/csh", "/usr/bin/zsh",
                 "/usr/bin/fish", "/bin/mksh", "/bin/posh", "/usr/bin/yash" }) {
            for (const bool dropbear : { false, true })
                QTest::addRow("%s, %s", shell, dropbear ? "dropbear" : "sshd") << QString(shell) << dropbear;
        }
    }
    void everyLoginShellRunsEveryRoad()
    {
        QFETCH(QString, shell);
        QFETCH(bool, dropbear);
        if (!QFileInfo(shell).isExecutable())
            QSKIP("this login shell is not installed");
        const std::optional<QString> login = test::LoginShellUser::ensure(shell);
        QVERIFY(login);
        std::optional<DropbearServer> small;
        std::optional<test::SshServer> full;
        if (dropbear) {
            DropbearServer::Options options;
            options.login = *login;
            small.emplace(options);
        } else {
            test::SshServer::Options options;
            options.login = *login;
            full.emplace(options);
        }
        const auto destination = [&](const QString& folder) {
            return dropbear ? small->destination(folder) : full->destination(folder);
        };
        const QString home = QFile::decodeName(::getpwnam(qPrintable(*login))->pw_dir);
        const QDir::Filters everything
            = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        const QStringList inHome = QDir(home).entryList(everything);
        const TempDir nas;
        QFile::setPermissions(nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);

        const QString tested = nas.mkdir("tested");
        QVERIFY(give(tested, qPrintable(*login), 0755));
        const auto probed
            = test::waitForOutcome(SSHCommand::probe(destination(tested), SSHCommand::probeTimeout));
        QVERIFY(probed.value);
        QVERIFY2(probed.value->writable, qPrintable(probed.value->message));

        Harness h(noGoogle);
        int runs = 0;
        for (const BackupMode mode : { BackupMode::incremental, BackupMode::mirror, BackupMode::versioned }) {
            const QString folder = nas.mkdir(toString(mode));
            QVERIFY(give(folder, qPrintable(*login), 0755));
            BackupJob job = h.addJob(
                toString(mode), test::ssh(*login, "127.0.0.1", destination(folder).port, folder), mode);
            job.destinations[0].identityFile = destination(folder).identityFile;
            h.store.replaceJob(job);
            h.enqueue(job, mode == BackupMode::mirror);
            ++runs;
            MV_TRY_COMPARE(h.recorded, runs);
            const BackupRunRecord row = h.rows().front();
            QVERIFY2(row.result == RunResult::success,
                qPrintable(toString(mode) + ": " + errorOf(row) + '\n'
                    + (row.logPath ? TempDir::read(*row.logPath) : QByteArray())));
            QString written = folder;
            if (mode == BackupMode::versioned)
                written += u'/' + QDir(folder).entryList({ "20*" }, QDir::Dirs).value(0);
            QCOMPARE(TempDir::read(written + "/a.txt"), QByteArray("alpha"));
        }

        const QString partial = nas.write("tested/.rsync-partial/big.bin", "unfinished");
        QVERIFY(give(QFileInfo(partial).path(), qPrintable(*login), 0755));
        QVERIFY(give(partial, qPrintable(*login), 0644));
        const auto removed = test::waitForOutcome(
            SSHCommand::removePartialFolders(destination(tested), { QFileInfo(partial).path() }));
        QVERIFY(removed.value);
        QVERIFY2(removed.value->removed, qPrintable(removed.value->output));

        QCOMPARE(QDir(home).entryList(everything), inHome);
    }

    // In a root:group 2775 folder, as her rsync starts on the server (a stand-in first on the PATH acts
    // then: at the run, after the mirror's preview), her backup folder is renamed aside and another folder
    // put at its name: her own group-writable team folder, or another member's. rsync writes only the
    // folder the command entered and checked, her backup folder by whatever name: the other folder keeps
    // what it held and gains nothing. Every folder the backup writes there is closed to the group's
    // writes, though the source's folder is open to them.
    void aFolderPutAtTheNameIsNeverWritten_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<QString>("putThere");
        for (const BackupMode mode : { BackupMode::incremental, BackupMode::mirror }) {
            for (const char* owner : { test::TestUsers::testUser, test::TestUsers::otherUser })
                QTest::addRow("%s, %s", qPrintable(toString(mode)),
                    owner == test::TestUsers::testUser ? "her team folder" : "another member's folder")
                    << mode << QString(owner);
        }
    }
    void aFolderPutAtTheNameIsNeverWritten()
    {
        QFETCH(BackupMode, mode);
        QFETCH(QString, putThere);
        const TempDir programs;
        QFile::setPermissions(programs.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        TempDir nas;
        QFile::setPermissions(nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const QString group = nas.mkdir("grp");
        QVERIFY(give(group, "root", 02775));
        const QString backup = nas.mkdir("grp/alice-bk");
        QVERIFY(give(backup, test::TestUsers::testUser, 02755));
        const QString other = nas.mkdir("grp/team/sub");
        nas.write("grp/team/keep-me.txt", "kept");
        nas.write("grp/team/sub/deep.txt", "deep");
        nas.write("grp/team/a.txt", "his");
        // With a partial folder that holds a folder named as her writer's: rsync, handed those names, would
        // find its temporary folder there.
        const WriterIdentity writer = WriterIdentity::thisProcess();
        const QString partial = nas.mkdir("grp/team/.rsync-partial");
        const QString writers
            = nas.mkdir("grp/team/.rsync-partial/" + PartialFolder::writerFolderName(writer));
        for (const QString& path : { nas.filePath("grp/team"), other, partial, writers })
            QVERIFY(give(path, qPrintable(putThere), 02777));
        for (const char* file : { "keep-me.txt", "sub/deep.txt", "a.txt" })
            QVERIFY(give(nas.filePath("grp/team/") + file, qPrintable(putThere), 0666));
        // A mirror is previewed first, by dry runs (an "n" among rsync's server option letters, before its
        // "e." and what follows): the swap waits for the first rsync that writes, and comes once.
        const QString swapped = programs.filePath("swapped");
        test::executableScript(programs, "rsync",
            QStringLiteral(
                "for a; do case $a in --*) ;; -*) case ${a%%e.*} in *n*) exec /usr/bin/rsync \"$@\" ;; "
                "esac; break ;; esac; done\n"
                "if [ ! -s '%1' ]; then echo once > '%1'; mv '%2' '%2-aside' && mv '%3' '%2'; fi\n"
                "exec /usr/bin/rsync \"$@\"")
                .arg(swapped, backup, nas.filePath("grp/team"))
                .toUtf8());
        QVERIFY(QFile::setPermissions(programs.filePath("rsync"),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile(swapped).open(QIODevice::WriteOnly));
        QVERIFY(give(swapped, test::TestUsers::testUser, 0644));
        const DropbearServer server({ .pathFirst = programs.path() });
        Harness h(noGoogle, writer);
        BackupJob job
            = h.addJob("Docs", test::ssh(DropbearServer::user(), server.host(), server.port(), backup), mode);
        job.destinations[0].identityFile = server.identityFile();
        h.store.replaceJob(job);
        QVERIFY(QFile::setPermissions(h.files.filePath("sources/Docs"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        h.files.mkdir("sources/Docs/d");
        QVERIFY(QFile::setPermissions(h.files.filePath("sources/Docs/d"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));

        h.enqueue(job, mode == BackupMode::mirror);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(TempDir::read(swapped), QByteArray("once\n"));
        QCOMPARE(TempDir::read(backup + "/keep-me.txt"), QByteArray("kept"));
        QCOMPARE(TempDir::read(backup + "/sub/deep.txt"), QByteArray("deep"));
        QCOMPARE(TempDir::read(backup + "/a.txt"), QByteArray("his"));
        QVERIFY(!QFileInfo::exists(backup + "/b.txt"));
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(TempDir::read(backup + "-aside/a.txt"), QByteArray("alpha"));
        for (const char* folder : { "-aside", "-aside/d" }) {
            struct stat written { };
            QCOMPARE(::stat(QFile::encodeName(backup + folder).constData(), &written), 0);
            QVERIFY2((written.st_mode & (S_IWGRP | S_IWOTH)) == 0, folder);
        }
    }

    // Who owns what stands at a mark's name on a server, and whether she may remove it, is told by number and
    // said in full, whatever the server's ls (busybox's cuts names to eight characters): in a sticky
    // root:group folder, her own file is hers to remove, and another member's is his.
    void ownersOnTheServerAreToldInFull_data()
    {
        QTest::addColumn<bool>("busybox");
        QTest::addColumn<QString>("owner");
        for (const bool busybox : { false, true }) {
            const char* userland = busybox ? "busybox" : "system tools";
            QTest::addRow("%s, hers", userland) << busybox << QString(test::TestUsers::testUser);
            QTest::addRow("%s, another member's", userland) << busybox << QString(test::TestUsers::otherUser);
        }
    }
    void ownersOnTheServerAreToldInFull()
    {
        QFETCH(bool, busybox);
        QFETCH(QString, owner);
        const SmallServer small(busybox);
        const QString folder = small.folder("shared", "root", 03775);
        QVERIFY(!folder.isEmpty());
        QVERIFY(give(small.nas.write("shared/.marrowVale-writer", "a mark"), qPrintable(owner), 0644));

        ServerLeasePlace place(small.server.destination(folder), false);
        const std::optional<LeasePlace::Owners> owners = place.owners(QStringLiteral(".marrowVale-writer"));

        QVERIFY(owners);
        QCOMPARE(owners->file, owner);
        QCOMPARE(owners->folder, QStringLiteral("root"));
        QCOMPARE(owners->thisUserMayRemove, owner == test::TestUsers::testUser);
    }

    // A server that refuses the command itself closes the connection before anything starts, and tells only
    // its own log why: the person is told so, in the program's words, and that nothing was written. Here
    // dropbear, given the program's command behind a shell word that makes it longer than it takes.
    void aRefusedCommandIsToldSo()
    {
        const test::TempSupportDir support;
        const DropbearServer server;
        const TempDir files;
        files.write("source/a.txt", "alpha");
        BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
        job.source.path = files.filePath("source");
        RunPlan plan = PlanBuilder::build(
            job, server.destination(DropbearServer::home() + "/shared"), AppSettings {}, job.createdAt);
        const QString rsyncPath = "--rsync-path=";
        const auto command = std::ranges::find_if(
            plan.arguments, [&](const QString& argument) { return argument.startsWith(rsyncPath); });
        QVERIFY(command != plan.arguments.end());
        command->insert(rsyncPath.size(), ": " + QString(9000, u'x') + "; ");
        test::ManualClock clock;
        RsyncTransfer transfer(plan, files.filePath("run.log"), clock);
        test::IgnoringListener listener;

        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QVERIFY2(server.log().contains("String too long"), server.log().constData());
        const QString failure = outcome.value->failure.value_or(QString());
        QCOMPARE(failure,
            QStringLiteral(
                "The server 127.0.0.1 ended the connection before the command Marrowvale sent it (%1 "
                "bytes) started, without saying why: it may have refused the command. Some servers refuse "
                "a long one (dropbear, one of more than 9,000 bytes); the server's log says why. Nothing "
                "was written.")
                .arg(command->toUtf8().size() - rsyncPath.size()));
    }
};

QTEST_GUILESS_MAIN(tst_SmallServers)
#include "tst_SmallServers.moc"

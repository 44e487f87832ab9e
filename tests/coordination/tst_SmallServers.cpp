#include "engine/lease/ServerLeasePlace.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/RsyncTransfer.h"
#include "support/BusyboxUserland.h"
#include "support/CoordinatorHarness.h"
#include "support/DropbearServer.h"
#include "support/EnumCompare.h"
#include "support/IgnoringListener.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/ManyProcesses.h"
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
    // the owner's bits are 0): incremental, mirror (previewed first) and versioned runs, each with the
    // folder's mark, end in success with the files there, and the command sets no time only a folder's owner
    // may; whatever runs on the computer: 250 processes, and 40 more that carry the program's name.
    void everyRoadReachesDropbear_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("busybox");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("folderMode");
        for (const bool busybox : { false, true }) {
            const char* userland = busybox ? "busybox" : "system tools";
            for (const BackupMode mode :
                { BackupMode::incremental, BackupMode::mirror, BackupMode::versioned }) {
                const QByteArray name = toString(mode).toUtf8();
                QTest::addRow("%s, %s, her own folder", userland, name.constData())
                    << mode << busybox << QString(test::TestUsers::testUser) << 0755;
                QTest::addRow("%s, %s, root:group 2775", userland, name.constData())
                    << mode << busybox << QStringLiteral("root") << 02775;
            }
            QTest::addRow("%s, incremental, root:group 2070", userland)
                << BackupMode::incremental << busybox << QStringLiteral("root") << 02070;
        }
    }
    void everyRoadReachesDropbear()
    {
        QFETCH(BackupMode, mode);
        QFETCH(bool, busybox);
        QFETCH(QString, owner);
        QFETCH(int, folderMode);
        const test::ManyProcesses running(250, 40);
        const SmallServer small(busybox);
        const DropbearServer& server = small.server;
        const QString folder = small.folder("shared", qPrintable(owner), mode_t(folderMode));
        QVERIFY(!folder.isEmpty());
        Harness h(noGoogle);

        h.enqueue(small.job(h, folder, mode), mode == BackupMode::mirror);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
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

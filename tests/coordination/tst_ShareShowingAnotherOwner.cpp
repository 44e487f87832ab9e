#include "engine/restore/RestoreRequest.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FilesBelow.h"
#include "support/IntegrationTimeout.h"
#include "support/OrdinaryUser.h"
#include "support/PrivilegedHelper.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

// Backups of an ordinary user onto a share that shows her files as another user's and decides every mode,
// as a Windows or Samba share mounted by root without uid= set to her does: she may make and remove files
// there, but only the user it shows may set their modes and times. bindfs, started by root and open to every
// user, stands for that share. Started as root, the test runs as marrowvale-test; real rsync.

using namespace mv;

using Harness = mv::test::CoordinatorHarness;
using mv::test::entriesOf;
using mv::test::local;
using mv::test::TempDir;
namespace PrivilegedHelper = mv::test::PrivilegedHelper;

namespace {

constexpr long fuseMagic = 0x65735546;

// The folder "server" of this user's, shown at "share" as a share mounted by root that shows this user's
// files as marrowvale-other's, every item with the modes 0777, where no chmod changes anything.
class ShareOfAnothers {
public:
    ShareOfAnothers()
    {
        QFile::setPermissions(m_nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        const QString server = m_nas.mkdir("server");
        const QString share = m_nas.mkdir("share");
        const passwd* other = ::getpwnam(mv::test::TestUsers::otherUser);
        if (!other)
            return;
        m_pid = PrivilegedHelper::start(
            { QStringLiteral("/usr/bin/bindfs"), QStringLiteral("-f"),
                QStringLiteral("--map=%1/%2:@%3/@%4")
                    .arg(::geteuid())
                    .arg(other->pw_uid)
                    .arg(::getegid())
                    .arg(other->pw_gid),
                QStringLiteral("--perms=0777"), QStringLiteral("--chmod-ignore"), QStringLiteral("-o"),
                QStringLiteral("allow_other"), server, share },
            m_nas.filePath("bindfs.log"));
    }
    ~ShareOfAnothers()
    {
        if (m_pid <= 0)
            return;
        PrivilegedHelper::run({ QStringLiteral("fusermount3"), QStringLiteral("-u"), share() });
        PrivilegedHelper::stop(m_pid);
    }
    ShareOfAnothers(const ShareOfAnothers&) = delete;
    ShareOfAnothers& operator=(const ShareOfAnothers&) = delete;

    bool started() const { return m_pid > 0; }
    bool isMounted() const
    {
        struct statfs status { };
        return ::statfs(QFile::encodeName(share()).constData(), &status) == 0 && status.f_type == fuseMagic;
    }
    QString share() const { return m_nas.filePath("share"); }
    // Where what the share shows is kept.
    QString server() const { return m_nas.filePath("server"); }

private:
    TempDir m_nas;
    qint64 m_pid = 0;
};

QString errorOf(const BackupRunRecord& row)
{
    return row.errorSummary.value_or(QStringLiteral("none"));
}

// A job of `mode` in `h` backing up into the folder "Backups" of the share.
BackupJob jobOnto(Harness& h, const ShareOfAnothers& nas, BackupMode mode)
{
    BackupJob job = h.addJob("Docs", local("unused"), mode);
    job.destinations[0].path = nas.share() + QStringLiteral("/Backups");
    h.store.replaceJob(job);
    return job;
}

BackupRunRecord runOnce(Harness& h, const BackupJob& job)
{
    const int before = h.recorded;
    // As the program passes it: with what the last run learnt.
    h.enqueue(*h.store.job(job.id), job.mode == BackupMode::mirror);
    if (!QTest::qWaitFor(
            [&h, before] { return h.recorded == before + 1; }, int(mv::test::integrationTimeout.count())))
        qFatal("the run did not end");
    h.clock.advance(std::chrono::hours(1)); // the next row is the newest
    return h.rows().front();
}

} // namespace

Q_DECLARE_METATYPE(mv::BackupMode)

class tst_ShareShowingAnotherOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every run takes every file, without rsync being asked for the modes and times the share refuses her
    // (with them, rsync dropped each file whose temporary file it could not chmod, and the next run stopped
    // at what the first left). The first run's note says once what the share keeps and what works instead;
    // the later ones say nothing of it. A mirror still removes what left the source.
    void everyRunTakesEveryFile_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental") << BackupMode::incremental;
        QTest::newRow("mirror") << BackupMode::mirror;
    }
    void everyRunTakesEveryFile()
    {
        QFETCH(BackupMode, mode);
        MV_NEEDS_PRIVILEGED_HELPER("a share mounted by root");
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/bindfs")))
            QSKIP("a share showing another owner needs bindfs");
        ShareOfAnothers nas;
        QVERIFY(nas.started());
        MV_TRY_VERIFY(nas.isMounted());
        Harness h;
        const BackupJob job = jobOnto(h, nas, mode);
        const QString folder = job.destinations[0].path;

        BackupRunRecord row = runOnce(h, job);
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(errorOf(row),
            QStringLiteral(
                "“%1” is on a share that shows your files as another user's, so it lets only that user set "
                "their times and permissions: Marrowvale copies every file again at each run, and the backup "
                "keeps no permissions. Have the share mounted so that your files show as yours (for a "
                "Windows "
                "or Samba share, uid= set to you in its mount options), or choose a folder on another "
                "volume.")
                .arg(folder));
        const QString kept = nas.server() + QStringLiteral("/Backups");
        QCOMPARE(entriesOf(kept), QStringList({ "a.txt", "b.txt" }));
        QCOMPARE(TempDir::read(kept + "/a.txt"), QByteArray("alpha"));

        h.files.write("sources/Docs/a.txt", "alpha, again");
        QVERIFY(QFile::remove(h.files.filePath("sources/Docs/b.txt")));
        row = runOnce(h, job);
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(errorOf(row), QStringLiteral("none"));
        QCOMPARE(TempDir::read(kept + "/a.txt"), QByteArray("alpha, again"));
        QCOMPARE(entriesOf(kept),
            mode == BackupMode::mirror ? QStringList({ "a.txt" }) : QStringList({ "a.txt", "b.txt" }));

        // Her backup is given back whole, with her usual permissions, not the share's.
        const QString restored = h.files.mkdir("Restored");
        RestoreRequest request;
        request.jobID = job.id;
        request.destinationID = job.destinations[0].id;
        request.rootPath = folder;
        request.items = { folder };
        request.targetBase = restored;
        request.useOriginalLocations = false;
        request.jobName = job.name;
        request.sourcePath = job.source.path;
        request.destinationName = job.destinations[0].name;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 3);
        QVERIFY2(h.rows().front().result == RunResult::success, qPrintable(errorOf(h.rows().front())));
        QCOMPARE(errorOf(h.rows().front()),
            QStringLiteral(
                "The backup's share decides the modes of its folders by how it is mounted, so Marrowvale "
                "could "
                "not make your folders in the backup yours alone before it read them: anyone who may write "
                "on "
                "that share could have changed what was restored. The backup's volume shows every file as "
                "another user's, so Marrowvale could not tell your files from what others may have put "
                "there: "
                "everything in the backup was restored. A volume that shows owners (sshfs with -o "
                "idmap=user, "
                "for instance) lets a restore leave out what is not yours."));
        const QString back = restored + QStringLiteral("/Docs");
        QCOMPARE(entriesOf(back), entriesOf(kept));
        QCOMPARE(TempDir::read(back + "/a.txt"), QByteArray("alpha, again"));
        QVERIFY(!(QFile::permissions(back + "/a.txt") & (QFile::WriteGroup | QFile::WriteOther)));
    }

    // Versions are not kept there: anyone who reaches the share may rename them, and no chmod changes that.
    // The refusal says what works, and never names the user the share shows as the owner of her folder.
    void versionsAreRefusedWithWhatWorks()
    {
        MV_NEEDS_PRIVILEGED_HELPER("a share mounted by root");
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/bindfs")))
            QSKIP("a share showing another owner needs bindfs");
        ShareOfAnothers nas;
        QVERIFY(nas.started());
        MV_TRY_VERIFY(nas.isMounted());
        Harness h;
        const BackupJob job = jobOnto(h, nas, BackupMode::versioned);
        const QString folder = job.destinations[0].path;

        const BackupRunRecord row = runOnce(h, job);
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(errorOf(row),
            QStringLiteral(
                "Marrowvale keeps no versions in “%1”: others may write in it, and it is not sticky, so any "
                "of "
                "them may rename what is in it. Its modes come from how its share is mounted: chmod changes "
                "nothing there. There, no name tells one of your versions from another, and a run could "
                "remove "
                "one it should keep. Have the share mounted so that only you may write in it (for a Windows "
                "or "
                "Samba share, uid= set to you and dir_mode=0755 in its mount options, without noperm), or "
                "choose a folder of your own for this backup's versions, then run the backup again. Nothing "
                "was written.")
                .arg(folder));
        QCOMPARE(entriesOf(nas.server() + QStringLiteral("/Backups")), QStringList());
    }
};

int main(int argc, char** argv)
{
    return mv::test::runAsOrdinaryUser(argc, argv, [](int argc, char** argv) {
        QCoreApplication app(argc, argv);
        tst_ShareShowingAnotherOwner test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ShareShowingAnotherOwner.moc"

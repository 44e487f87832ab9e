#include "engine/place/PartialFolder.h"
#include "engine/run/WriterIdentity.h"
#include "engine/versions/VersionedStore.h"
#include "support/Asleep.h"
#include "support/CoordinatorHarness.h"
#include "support/EndedProcess.h"
#include "support/EnumCompare.h"
#include "support/FilesBelow.h"
#include "support/HeldCommand.h"
#include "support/IntegrationTimeout.h"
#include "support/OrdinaryUser.h"
#include "support/PrivilegedHelper.h"
#include "support/SshServer.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// Backups of an ordinary user, as a person runs the program: into folders it may write in but does not own
// (a group's, a sticky shared one), beside marks and files of another user of the computer, and beside a
// second copy of the program in a PID namespace of its own. Started as root, the test runs as
// marrowvale-test, with marrowvale-other as the other person; started as anyone else it runs as itself and
// skips what needs the other user. Real rsync, real folders, and a real sshd started as this user.

using namespace mv;
using namespace std::chrono_literals;

using Harness = mv::test::CoordinatorHarness;
using mv::test::Asleep;
using mv::test::computer;
using mv::test::filesBelow;
using mv::test::local;
using mv::test::ssh;
using mv::test::SshServer;
using mv::test::TempDir;
using mv::test::temporariesOf;
namespace PrivilegedHelper = mv::test::PrivilegedHelper;

namespace {

// The name of a folder's mark on disk, as every version of the program writes and reads it.
const QString markName = QStringLiteral(".marrowVale-writer");
const QString otherUser = QLatin1String(mv::test::TestUsers::otherUser);
const QString sharedGroup = QLatin1String(mv::test::TestUsers::sharedGroup);
// How long a mark nobody writes again stays another writer's.
constexpr auto markBound = 90s;

// The folder the runs write in, "shared" in a temporary folder any user may pass through, reached directly
// (a drive or a share) or through an sshd of this user. What was given to root or another user goes with it.
struct Folder {
    TempDir nas;
    std::unique_ptr<SshServer> server;
    bool given = false;

    // `pathFirst`: a folder whose programs the server's commands find first (SshServer::Options).
    explicit Folder(bool onServer, const QString& pathFirst = {})
    {
        QFile::setPermissions(nas.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        nas.mkdir("shared");
        SshServer::Options options;
        options.pathFirst = pathFirst;
        if (onServer)
            server = std::make_unique<SshServer>(options);
    }
    ~Folder()
    {
        if (given)
            PrivilegedHelper::run({ QStringLiteral("rm"), QStringLiteral("-rf"), path() });
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    QString path() const { return nas.filePath("shared"); }
    QString file(const QString& name) const { return path() + u'/' + name; }
    QStringList snapshots() const { return QDir(path()).entryList({ "20*" }, QDir::Dirs, QDir::Name); }

    // Gives the folder to `owner`:`group` with `mode`, as whoever set the computer up did.
    bool give(const QString& owner, const QString& group, int mode)
    {
        given = true;
        return PrivilegedHelper::setOwner(path(), owner, group, mode);
    }

    BackupJob job(Harness& h, const QString& name, BackupMode mode) const
    {
        BackupJob job = h.addJob(name,
            server ? ssh(SshServer::user(), server->host(), server->port(), path()) : local("unused"), mode);
        if (server)
            job.destinations[0].identityFile = server->identityFile();
        else
            job.destinations[0].path = path();
        h.store.replaceJob(job);
        return job;
    }
};

// The mark of `user`'s run on the computer "gamma", as the program writes it: that run may still be writing
// there, and only the mark's beats would tell.
QByteArray markOfGamma(const QString& user)
{
    const QString hold = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QStringLiteral(
        "Marrowvale writer\ncomputer-id=0123456789abcdef0123456789abcdef\ncomputer=gamma\n"
        "user=%1\ninstance=%2\nhold=%2\npid=4242\nboot=gamma-boot\nbeat=0000000000000000001\n")
        .arg(user, hold)
        .toUtf8();
}

// A second copy of the program, of the test user `user`, started (by root) as this test with
// `--second-copy`: it backs up into `folder` and holds its transfer until released, as a person's program
// that is writing there. `wrapper` comes before it on the command line (a PID namespace's). Its temporary
// folders are made in one of its fixture's, which goes with whatever the copy left there.
class SecondCopy {
public:
    SecondCopy(const QString& user, BackupMode mode, const QString& folder, const QStringList& wrapper = {})
    {
        // Reachable for the other user, and for this one to look into.
        QFile::setPermissions(m_dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        const QString control = m_dir.mkdir("control");
        QFile::setPermissions(control,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        const QString temporary = m_dir.mkdir("tmp");
        QFile::setPermissions(temporary, QFile::permissions(control));
        m_pid = PrivilegedHelper::start(wrapper
                + QStringList { QStringLiteral("env"), QStringLiteral("TMPDIR=") + temporary,
                    QCoreApplication::applicationFilePath(), QStringLiteral("--second-copy"), user,
                    toString(mode), folder, control },
            m_dir.filePath("log"));
    }
    ~SecondCopy()
    {
        end();
        PrivilegedHelper::run({ QStringLiteral("rm"), QStringLiteral("-rf"), m_dir.filePath("tmp") });
    }
    SecondCopy(const SecondCopy&) = delete;
    SecondCopy& operator=(const SecondCopy&) = delete;

    bool started() const { return m_pid > 0; }
    // Its transfer has started and waits.
    bool isWriting() const { return QFileInfo::exists(file("writing")); }
    void release() const { QFile(file("go")).open(QIODevice::WriteOnly); }
    // Its run's result once it ended, else nothing.
    QByteArray result() const { return TempDir::read(file("ended")); }
    QByteArray log() const { return TempDir::read(m_dir.filePath("log")); }
    // Kills it with everything it started, as a crash or a power cut would, leaving its mark behind.
    void end()
    {
        if (m_pid > 0)
            PrivilegedHelper::stop(m_pid);
        m_pid = 0;
    }

    // What the copy runs: the backup, and its result into `control`/ended.
    static int run(BackupMode mode, const QString& folder, const QString& control)
    {
        Harness h;
        BackupJob job = h.addJob("Photos", local("unused"), mode);
        job.destinations[0].path = folder;
        h.store.replaceJob(job);
        h.rsync.setBehaviour(QFileInfo(folder).fileName(),
            QStringLiteral("touch '%1/writing'\nwhile [ ! -f '%1/go' ]; do nap 0.05; done").arg(control));
        h.enqueue(job);
        if (!QTest::qWaitFor([&h] { return h.recorded == 1; }, int(std::chrono::milliseconds(10min).count())))
            return EXIT_FAILURE;
        QFile ended(control + QStringLiteral("/ended"));
        if (!ended.open(QIODevice::WriteOnly))
            return EXIT_FAILURE;
        ended.write(toString(h.rows().front().result).toUtf8());
        return EXIT_SUCCESS;
    }

private:
    QString file(const QString& name) const { return m_dir.filePath("control/" + name); }

    TempDir m_dir;
    qint64 m_pid = 0;
};

// Makes `path` as `user` would, with `content` and `mode`.
bool putAs(const QString& user, const QString& path, const QByteArray& content, int mode)
{
    const PrivilegedHelper::Outcome made = PrivilegedHelper::runAs(user,
        { QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("umask 077 && printf '%s' \"$2\" > \"$1\" && chmod \"$3\" \"$1\""),
            QStringLiteral("sh"), path, QString::fromUtf8(content), QString::number(mode, 8) });
    if (!made.succeeded())
        qWarning("cannot write %s as %s: %s", qPrintable(path), qPrintable(user), made.output.constData());
    return made.succeeded();
}

// What `user` did with the shell command `script`, given `arguments` as $1, $2…: an empty string when it
// succeeded, else what it said.
QString runAs(const QString& user, const QString& script, const QStringList& arguments)
{
    const PrivilegedHelper::Outcome ran = PrivilegedHelper::runAs(user,
        QStringList { QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh") } + arguments);
    return ran.succeeded() ? QString() : QString::fromLocal8Bit(ran.output) + QStringLiteral(" (failed)");
}

// Writes `bytes` at `path`, as this user, with the folders above it.
void writeAt(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString errorOf(const BackupRunRecord& row)
{
    return row.errorSummary.value_or(QStringLiteral("none"));
}

QString logOf(const BackupRunRecord& row)
{
    return row.logPath ? QString::fromUtf8(TempDir::read(*row.logPath)) : QString();
}

// What a takeover must leave: the temporary file of a writer that may still be writing, in the folder its
// program names after it (gamma's run of markOfGamma()).
const QString writersFolder
    = QStringLiteral(".rsync-partial/writer.0123456789abcdef0123456789abcdef.gamma-boot..4242");
const QString temporary = writersFolder + QStringLiteral("/.big.bin.Xa12Bc");

enum class Leftover { endedHere, silentElsewhere, notAMark };

// What another user puts in a folder of versions: a note that each of them is unfinished, an order of his own
// in place of the record, or, before the first versioned run, a link at the record or at the note that only
// recorded snapshots count.
enum class Planted { notes, order, linkAtRecord, linkAtRecordedOnly };

// Runs `job` once more in `h` and answers its row.
BackupRunRecord runOnce(Harness& h, const BackupJob& job)
{
    const int before = h.recorded;
    h.enqueue(job);
    if (!QTest::qWaitFor(
            [&h, before] { return h.recorded == before + 1; }, int(mv::test::integrationTimeout.count())))
        qFatal("the run did not end");
    h.clock.advance(1h); // the next run's snapshot takes a name of its own
    return h.rows().front();
}

} // namespace

Q_DECLARE_METATYPE(Leftover)
Q_DECLARE_METATYPE(mv::BackupMode)
Q_DECLARE_METATYPE(Planted)

class tst_OrdinaryUser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<RunKey>(); }

    // A group's folder (root's, group-writable, set-group-id, sticky) takes this user's files, though only
    // its owner may set its own time or mode: the run succeeds and its log names the folder whose time or
    // mode could not be set.
    void aGroupsFolderTakesEveryFile_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("drive") << false;
        QTest::newRow("server") << true;
    }
    void aGroupsFolderTakesEveryFile()
    {
        QFETCH(bool, onServer);
        MV_NEEDS_PRIVILEGED_HELPER("a folder of root's group");
        Folder folder(onServer);
        QVERIFY(folder.give("root", sharedGroup, 03775));
        Harness h;
        h.enqueue(folder.job(h, "Docs", BackupMode::incremental));
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(TempDir::read(folder.file("a.txt")), QByteArray("alpha"));
        QCOMPARE(TempDir::read(folder.file("b.txt")), QByteArray("beta"));
        const QString log = logOf(row);
        QVERIFY2(log.contains(folder.path()), qPrintable(log));
        QVERIFY(!QFileInfo::exists(folder.file(markName)));
    }

    // A folder that is not hers, where others may rename what she keeps (a root:group 2775 or 2070 team
    // folder chosen itself as the destination), takes no backup, on a drive and on a server, in every mode:
    // any member could rename a folder of hers there aside as her run starts and put his, or a link, at its
    // name, and a restore would not read from it. The run stops before it writes anything at all (no mark,
    // no partial folder, no file), saying what to choose instead, and so does a mirror's preview. Her own
    // 2775 folder and a sticky root:group one (3775, or 3070) take every run.
    void aFolderOthersMayRenameInTakesNoBackup_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("hers");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("refused");
        for (const bool onServer : { false, true }) {
            const char* where = onServer ? "server" : "drive";
            for (const BackupMode mode :
                { BackupMode::incremental, BackupMode::mirror, BackupMode::versioned }) {
                const QByteArray name = toString(mode).toUtf8();
                QTest::addRow("%s, %s, root:group 2775", where, name.constData())
                    << onServer << false << 02775 << mode << true;
                QTest::addRow("%s, %s, root:group 2070", where, name.constData())
                    << onServer << false << 02070 << mode << true;
                QTest::addRow("%s, %s, root:group 3775", where, name.constData())
                    << onServer << false << 03775 << mode << false;
                // Its owner's bits are 0: what she makes there is hers to write in all the same.
                QTest::addRow("%s, %s, root:group 3070", where, name.constData())
                    << onServer << false << 03070 << mode << false;
                // A folder of versions must keep others' renames out itself (VersionsFolder).
                if (mode != BackupMode::versioned)
                    QTest::addRow("%s, %s, her own 2775", where, name.constData())
                        << onServer << true << 02775 << mode << false;
            }
        }
    }
    void aFolderOthersMayRenameInTakesNoBackup()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, hers);
        QFETCH(int, folderMode);
        QFETCH(BackupMode, mode);
        QFETCH(bool, refused);
        MV_NEEDS_PRIVILEGED_HELPER("a folder of root's group");
        Folder folder(onServer);
        QVERIFY(folder.give(hers ? SshServer::user() : QStringLiteral("root"), sharedGroup, folderMode));
        Harness h;
        const BackupJob job = folder.job(h, "Docs", mode);
        const QString path = folder.path();
        const QString words = !onServer && mode == BackupMode::versioned
            ? QStringLiteral(
                "Marrowvale keeps no versions in “%1”: others may write in it, and it is not sticky, so any "
                "of them may rename what is in it. There, no name tells one of your versions from another, "
                "and a run could remove one it should keep. Ask its owner (root) or an administrator to "
                "make it sticky (chmod +t “%1”), or choose a folder of your own for this backup's "
                "versions, then run the backup again. Nothing was written.")
                  .arg(path)
            : QStringLiteral(
                "Marrowvale backs up into “%1” only through a folder of your own there: others may rename "
                "what is in it (it belongs to root and is not sticky), so someone else could put a folder "
                "or link of theirs where your files go, and a restore could not trust what it reads. "
                "Choose a folder inside it as the destination (such as “%1/%2”; Marrowvale makes it "
                "yours), or ask its owner to make it sticky (chmod +t). Nothing was written.")
                  .arg(path, SshServer::user());
        const QDir::Filters everything
            = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

        if (mode == BackupMode::mirror) {
            const auto previewed
                = mv::test::waitForOutcome(h.coordinator.previewMirror(job, job.destinations.first()));
            QVERIFY(previewed.value);
            if (refused) {
                QVERIFY(!previewed.value->has_value());
                const CoordinatorIssue& issue = previewed.value->error();
                QCOMPARE(issue.message + u' ' + issue.recovery.value_or(QString()), words);
                QCOMPARE(QDir(path).entryList(everything), QStringList());
            } else {
                QVERIFY2(previewed.value->has_value(), qPrintable(previewed.value->error().message));
            }
        }
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        if (refused) {
            QCOMPARE(row.result, RunResult::failed);
            QCOMPARE(errorOf(row), words);
            QCOMPARE(QDir(path).entryList(everything), QStringList());
            QCOMPARE(h.rsync.attempts("shared"), 0);
            return;
        }
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QString written = path;
        if (mode == BackupMode::versioned) {
            QCOMPARE(folder.snapshots().size(), 1);
            written += u'/' + folder.snapshots().first();
        }
        QCOMPARE(TempDir::read(written + "/a.txt"), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(folder.file(markName)));
        QVERIFY(!QFileInfo::exists(written + "/.rsync-partial"));
    }

    // In a shared folder with the sticky bit, a link another user left where this user's source has one can
    // never be replaced by this user's runs: the run fails, saying what stands there and who may remove it;
    // on a server, what rsync's lines tell of it.
    void anotherUsersLinkInTheWayIsNamed_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("drive")
            << false
            << "The backup holds a link at latest where the source now has a link, and no run "
               "of Marrowvale can replace it: it belongs to "
                + otherUser
                + ", and in this folder only its owner, the folder's owner (root) or an administrator may "
                  "remove it.";
        QTest::newRow("server")
            << true
            << "The backup holds a file or a link at latest where the source now has a link, "
               "and no run of Marrowvale can replace it: it may not be deleted (operation "
               "not permitted).";
    }
    void anotherUsersLinkInTheWayIsNamed()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, failure);
        MV_NEEDS_PRIVILEGED_HELPER("another user's link");
        Folder folder(onServer);
        QVERIFY(folder.give("root", sharedGroup, 03775));
        QVERIFY(PrivilegedHelper::runAs(otherUser,
            { QStringLiteral("ln"), QStringLiteral("-s"), QStringLiteral("elsewhere"),
                folder.file("latest") })
                    .succeeded());
        Harness h;
        const BackupJob job = folder.job(h, "Docs", BackupMode::incremental);
        QCOMPARE(::symlink("a.txt", QFile::encodeName(job.source.path + "/latest").constData()), 0);
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(errorOf(row), failure);
        QCOMPARE(QFileInfo(folder.file("latest")).symLinkTarget(), folder.file("elsewhere"));
        QCOMPARE(TempDir::read(folder.file("a.txt")), QByteArray("alpha"));
    }

    // In a shared folder with the sticky bit, what another user left at the mark's place is theirs: this user
    // can never remove it. The run does not wait for it: it fails at once, naming whose it is (or that it is
    // no mark) and that this user cannot remove it. The mark of a program that ended here (killed while it
    // wrote) is judged at once; another computer's, or a file that may be a mark still being written, is
    // first waited for as long as it may be written again.
    void aFileThisUserCannotRemoveIsNamed_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<Leftover>("leftover");
        const QString root = QStringLiteral("root");
        QTest::newRow("ended here, 1777") << false << root << 01777 << Leftover::endedHere;
        QTest::newRow("ended here, 3775") << false << sharedGroup << 03775 << Leftover::endedHere;
        QTest::newRow("ended here, 1777, server") << true << root << 01777 << Leftover::endedHere;
        QTest::newRow("not written again, 3775")
            << false << sharedGroup << 03775 << Leftover::silentElsewhere;
        QTest::newRow("not a mark, 1777") << false << root << 01777 << Leftover::notAMark;
        QTest::newRow("not a mark, 3775, server") << true << sharedGroup << 03775 << Leftover::notAMark;
    }
    void aFileThisUserCannotRemoveIsNamed()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(Leftover, leftover);
        MV_NEEDS_PRIVILEGED_HELPER("another user's files");
        Folder folder(onServer);
        QVERIFY(folder.give("root", group, mode));
        if (leftover == Leftover::endedHere) {
            SecondCopy other(otherUser, BackupMode::incremental, folder.path());
            QVERIFY(other.started());
            QTRY_VERIFY2_WITH_TIMEOUT(
                other.isWriting(), other.log().constData(), int(mv::test::integrationTimeout.count()));
        } else {
            QVERIFY(putAs(otherUser, folder.file(markName),
                leftover == Leftover::silentElsewhere ? markOfGamma(otherUser) : QByteArray("my notes\n"),
                0644));
        }
        const QByteArray left = TempDir::read(folder.file(markName));
        QVERIFY(!left.isEmpty());
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = int(std::chrono::seconds(markBound).count());
        });
        const RunKey key = h.enqueue(folder.job(h, "Docs", BackupMode::incremental));
        MV_TRY_VERIFY(h.phase(key) == "waiting" || h.recorded == 1);
        if (leftover != Leftover::endedHere) {
            if (leftover == Leftover::silentElsewhere)
                QCOMPARE(h.message(key), "Backing up from gamma into this folder; this run waits.");
            h.clock.advance(markBound);
            MV_TRY_COMPARE(h.recorded, 1);
        }
        QVERIFY2(h.recorded == 1, qPrintable(h.message(key)));

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const QString error = errorOf(row);
        QVERIFY2(error.contains(otherUser), qPrintable(error));
        QVERIFY2(error.contains("cannot remove"), qPrintable(error));
        if (leftover == Leftover::endedHere)
            QVERIFY2(error.contains(WriterIdentity::thisProcess().computerName), qPrintable(error));
        if (leftover == Leftover::silentElsewhere)
            QVERIFY2(error.contains("gamma"), qPrintable(error));
        if (leftover == Leftover::notAMark)
            QVERIFY2(error.contains(markName), qPrintable(error));
        QVERIFY2(!error.contains("this run waits"), qPrintable(error));
        QCOMPARE(h.rsync.attempts("shared"), 0);
        QCOMPARE(TempDir::read(folder.file(markName)), left);
    }

    // A live mark of another user whose umask keeps it from this user is still another writer's mark: the
    // run waits for it as for any writer, and goes on once that writer has let go.
    void aMarkThisUserCannotReadIsWaitedFor_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::newRow("group's folder") << false << sharedGroup << 03775;
        QTest::newRow("sticky folder") << false << QStringLiteral("root") << 01777;
        QTest::newRow("group's folder, server") << true << sharedGroup << 03775;
    }
    void aMarkThisUserCannotReadIsWaitedFor()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, group);
        QFETCH(int, mode);
        MV_NEEDS_PRIVILEGED_HELPER("another user's files");
        Folder folder(onServer);
        QVERIFY(folder.give("root", group, mode));
        QVERIFY(putAs(otherUser, folder.file(markName), markOfGamma(otherUser), 0600));
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
        });
        const RunKey key = h.enqueue(folder.job(h, "Docs", BackupMode::incremental));
        MV_TRY_VERIFY(h.phase(key) == "waiting" || h.recorded == 1);
        QCOMPARE(h.phase(key), "waiting");
        QCOMPARE(h.message(key),
            QString("Another user, %1, is backing up into this folder; this run waits.").arg(otherUser));

        // The other user's run ends and lets go of its mark.
        QVERIFY(
            PrivilegedHelper::runAs(otherUser, { QStringLiteral("rm"), folder.file(markName) }).succeeded());
        h.clock.advance(30s);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(TempDir::read(folder.file("a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(folder.file(markName)));
    }

    // A writer not heard from for the bound may still be writing (its computer asleep): the run that takes
    // its folder over, done, removes its own temporaries and leaves the files the sleeper writes in,
    // whoever's they are, on a drive and on a server. A run of this user's on the computer "alpha" sleeps in
    // the middle of a file; once it wakes, its rsync writes there still, and it removes its own as its run
    // ends. Another user's run on "gamma" left its mark and a temporary in her folder the group writes in,
    // which this user could remove.
    void aTakeoverKeepsThePreviousWritersTemporaries_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("otherUsers");
        QTest::newRow("this user's, its own folder") << false << false;
        QTest::newRow("this user's, server") << true << false;
        QTest::newRow("another user's, her folder the group writes in") << false << true;
    }
    void aTakeoverKeepsThePreviousWritersTemporaries()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, otherUsers);
        Folder folder(onServer);
        const QString partial = folder.file(".rsync-partial");
        std::unique_ptr<Harness> sleeper;
        RunKey sleeperKey;
        std::unique_ptr<Asleep> asleep;
        QString kept; // the sleeper's temporary
        if (otherUsers) {
            MV_NEEDS_PRIVILEGED_HELPER("another user's files");
            QVERIFY(folder.give(SshServer::user(), sharedGroup, 02775));
            // A person who shares a folder with a group writes with umask 002; the partial folder is sticky,
            // as the program makes it where others may write.
            const PrivilegedHelper::Outcome made = PrivilegedHelper::runAs(otherUser,
                { QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("umask 002 && mkdir -p \"$1\" && chmod +t \"$2\""), QStringLiteral("sh"),
                    folder.file(writersFolder), partial });
            QVERIFY2(made.succeeded(), made.output.constData());
            QVERIFY(putAs(otherUser, folder.file(temporary), "in flight", 0664));
            QVERIFY(putAs(otherUser, folder.file(markName), markOfGamma(otherUser), 0664));
            kept = folder.file(temporary);
        } else {
            sleeper
                = std::make_unique<Harness>(QUrl(QStringLiteral("http://127.0.0.1:9")), computer("alpha"));
            BackupJob job = folder.job(*sleeper, "Docs", BackupMode::incremental);
            sleeper->files.write("sources/Docs/big.bin", QByteArray(512 * 1024, 'x'));
            job.options.bandwidthLimitKBps = 16; // half a minute: long enough to be caught writing
            sleeper->store.replaceJob(job);
            sleeperKey = sleeper->enqueue(job);
            MV_TRY_VERIFY(temporariesOf(partial, "big.bin").size() == 1 || sleeper->recorded == 1);
            QVERIFY2(sleeper->recorded == 0, qPrintable(errorOf(sleeper->rows().front())));
            kept = temporariesOf(partial, "big.bin").first();
            // Its clock stands still as it sleeps: its mark is not written again.
            asleep = std::make_unique<Asleep>(sleeper->files.filePath("sources/Docs"));
            QVERIFY(asleep->stoppedAny());
        }

        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = int(std::chrono::seconds(markBound).count());
        });
        const RunKey key = h.enqueue(folder.job(h, "Notes", BackupMode::incremental));
        MV_TRY_VERIFY(h.phase(key) == "waiting" || h.recorded == 1);
        QCOMPARE(h.message(key),
            QString("Backing up from %1 into this folder; this run waits.")
                .arg(otherUsers ? "gamma" : "alpha"));
        h.clock.advance(markBound);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(TempDir::read(folder.file("a.txt")), QByteArray("alpha"));
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(filesBelow(partial), QStringList { kept });
        if (otherUsers) {
            QCOMPARE(TempDir::read(kept), QByteArray("in flight"));
            return;
        }

        asleep->wake();
        sleeper->coordinator.cancel(sleeperKey.jobID, sleeperKey.destinationID);
        MV_TRY_COMPARE(sleeper->recorded, 1);
        // On a server the remote command tidies once its rsync has heard that the run ended.
        MV_TRY_VERIFY(!QFileInfo::exists(QFileInfo(kept).path()));
    }

    // A second copy of the program in a PID namespace of its own (as sandboxed packages run programs) writes
    // a snapshot. Its process id, as its mark records it, names no process here, though it runs: the run of
    // this copy waits for it as for another computer's and leaves its snapshot, and writes its own once the
    // second copy is done. Root makes the namespace; both copies run as this user.
    void aWriterInAnotherPidNamespaceIsWaitedFor()
    {
        MV_NEEDS_PRIVILEGED_HELPER("a second PID namespace");
        const PrivilegedHelper::Outcome namespaces
            = PrivilegedHelper::run({ QStringLiteral("unshare"), QStringLiteral("--pid"),
                QStringLiteral("--fork"), QStringLiteral("--mount-proc"), QStringLiteral("true") });
        if (!namespaces.succeeded())
            QSKIP(qPrintable(
                "this machine makes no PID namespace: " + QString::fromLocal8Bit(namespaces.output)));
        Folder folder(false);
        // The second copy gets a process id that names no process here: one that just ended.
        const qint64 vacant = mv::test::endedProcess();
        QVERIFY(vacant > 1);
        SecondCopy sandboxed(SshServer::user(), BackupMode::versioned, folder.path(),
            { QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                QStringLiteral("--mount-proc"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral(
                    "echo \"$1\" > /proc/sys/kernel/ns_last_pid || exit 1; shift; \"$@\" & wait $!"),
                QStringLiteral("sh"), QString::number(vacant - 1) });
        QVERIFY(sandboxed.started());
        QTRY_VERIFY2_WITH_TIMEOUT(
            sandboxed.isWriting(), sandboxed.log().constData(), int(mv::test::integrationTimeout.count()));
        const QStringList writing = folder.snapshots();
        QCOMPARE(writing.size(), 1);
        const QByteArray mark = TempDir::read(folder.file(markName));
        QVERIFY2(mark.contains("\npid=" + QByteArray::number(vacant) + '\n'), mark.constData());

        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
        });
        h.clock.advance(1h); // a snapshot of its own does not take the second copy's name
        const RunKey key = h.enqueue(folder.job(h, "Photos", BackupMode::versioned));
        MV_TRY_VERIFY(h.phase(key) == "waiting" || h.recorded == 1);
        const QString waiting = h.message(key);
        QVERIFY2(waiting.contains(WriterIdentity::thisProcess().computerName)
                && waiting.endsWith("; this run waits."),
            qPrintable(waiting));
        QCOMPARE(folder.snapshots(), writing);

        sandboxed.release();
        MV_TRY_VERIFY(!sandboxed.result().isEmpty());
        QVERIFY2(sandboxed.result() == "success", sandboxed.log().constData());
        h.clock.advance(30s);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        const QStringList snapshots = folder.snapshots();
        QCOMPARE(snapshots.size(), 2);
        QCOMPARE(snapshots.first(), writing.first());
        for (const QString& snapshot : snapshots)
            QCOMPARE(TempDir::read(folder.file(snapshot + "/a.txt")), QByteArray("alpha"));
    }

    // Everything restored from her backup folder in a shared folder (a group's, a sticky one), one the group
    // may write in as her runs left it, into this user's own folder, where another member of the group
    // planted links, at the names of two files of hers and of a folder of hers. The check lists nothing to
    // replace and says apart from the list that his links will not be restored. Replacing then brings
    // everything of hers and succeeds, saying again what it left out; her files and her folder stay hers, and
    // her folder keeps its own mode throughout.
    void aRestoreKeepsHerFolderHers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("group's folder") << 02775;
        QTest::newRow("sticky folder") << 03775;
    }
    void aRestoreKeepsHerFolderHers()
    {
        QFETCH(int, mode);
        MV_NEEDS_PRIVILEGED_HELPER("another user's links in a shared backup");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, mode));
        Harness h;
        // Her backup, as her runs left it, and her folder, changed since.
        const QString backup = folder.file("Docs");
        QVERIFY(QDir(folder.path()).mkpath("Docs/docs"));
        QCOMPARE(::chmod(QFile::encodeName(backup).constData(), mode), 0);
        for (const auto& [name, content] :
            { std::pair { "a.txt", "alpha" }, std::pair { "docs/x.txt", "ex" } }) {
            QFile file(backup + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == qint64(qstrlen(content)));
        }
        const QString documents = h.files.mkdir("Documents");
        QVERIFY(QFile::setPermissions(documents,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther));
        h.files.write("Documents/notes.txt", "my notes");
        h.files.write("Documents/report.txt", "my report");
        h.files.write("Documents/projects/plan.txt", "my plan");
        const QString bashrc = QDir::homePath() + "/.bashrc";
        for (const auto& [target, name] : { std::pair { bashrc, QStringLiteral("notes.txt") },
                 std::pair { QStringLiteral("/etc/shadow"), QStringLiteral("report.txt") },
                 std::pair { QStringLiteral("/tmp"), QStringLiteral("projects") } })
            QVERIFY(PrivilegedHelper::runAs(
                otherUser, { QStringLiteral("ln"), QStringLiteral("-s"), target, backup + u'/' + name })
                        .succeeded());

        RestoreRequest request;
        request.jobID = QUuid::createUuid();
        request.destinationID = QUuid::createUuid();
        request.rootPath = backup;
        request.items = { backup };
        request.jobName = "Docs";
        request.sourcePath = documents;
        request.destinationName = "Shared";
        const QString leftOut
            = "“notes.txt” in the backup belongs to %1, not to you, and %2 restored: from a "
              "folder others may write in, a restore brings back only your own files. 2 more "
              "items of other users %3 left out the same way.";
        const RestoreCheck check = QCoro::waitFor(h.restores.restoreRequiredConfirmation(request));
        QCOMPARE(check.replaced, QList<ReplacedItem>());
        QCOMPARE(check.note, leftOut.arg(otherUser, "will not be", "will be"));

        request.overwriteExisting = true;
        h.restores.performRestore(request);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        // Then that her backup folder was made hers alone to be read.
        const QString said = leftOut.arg(otherUser, "was not", "were");
        QCOMPARE(errorOf(row).left(said.size()), said);
        // The backup's two files of hers.
        QCOMPARE(row.filesCopied, qint64(2));
        QCOMPARE(TempDir::read(documents + "/docs/x.txt"), QByteArray("ex"));
        QCOMPARE(TempDir::read(documents + "/projects/plan.txt"), QByteArray("my plan"));
        for (const auto& [name, content] :
            { std::pair { "notes.txt", "my notes" }, std::pair { "report.txt", "my report" } }) {
            QVERIFY(!QFileInfo(documents + u'/' + name).isSymLink());
            QCOMPARE(TempDir::read(documents + u'/' + name), QByteArray(content));
        }
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(documents).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, 0755U);
        QCOMPARE(status.st_uid, ::geteuid());
    }

    // What another user of the computer puts among this user's versions never makes her run remove or prune
    // one, nor keep none: the run stops before it writes, saying what stands there and whose it is (or, in a
    // group's folder that stopped being sticky, that the folder keeps no versions), and her versions stay as
    // they were.
    void plantedBookkeepingNeverRemovesAVersion_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Planted>("planted");
        QTest::newRow("notes, the group's folder") << 02775 << Planted::notes;
        QTest::newRow("notes, the group's sticky folder") << 03775 << Planted::notes;
        QTest::newRow("his order, the group's folder") << 02775 << Planted::order;
        QTest::newRow("a link at the record, the group's sticky folder") << 03775 << Planted::linkAtRecord;
        QTest::newRow("a link at the note that only recorded snapshots count, the group's sticky folder")
            << 03775 << Planted::linkAtRecordedOnly;
    }
    void plantedBookkeepingNeverRemovesAVersion()
    {
        QFETCH(int, mode);
        QFETCH(Planted, planted);
        MV_NEEDS_PRIVILEGED_HELPER("another user's files");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, mode | 01000));
        Harness h;
        BackupJob job = folder.job(h, "Photos", BackupMode::versioned);
        job.destinations[0].retention = 3;
        h.store.replaceJob(job);
        const bool beforeFirstRun
            = planted == Planted::linkAtRecord || planted == Planted::linkAtRecordedOnly;
        for (int run = 1; run <= (beforeFirstRun ? 0 : 3); ++run) {
            const BackupRunRecord row = runOnce(h, job);
            QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        }
        QVERIFY(folder.give("root", sharedGroup, mode));
        const QStringList versions = folder.snapshots();
        QString entry; // what he put there, and what the run names
        QString what;
        if (planted == Planted::notes) {
            for (const QString& snapshot : versions) {
                const PrivilegedHelper::Outcome touched = PrivilegedHelper::runAs(otherUser,
                    { QStringLiteral("touch"), folder.file(".marrowVale-unfinished-" + snapshot) });
                QVERIFY2(touched.succeeded(), touched.output.constData());
            }
            entry = folder.file(".marrowVale-unfinished-" + versions.first());
            what = QStringLiteral("a file");
        } else if (planted == Planted::order) {
            // Her snapshots, newest first: retention would keep the oldest.
            const PrivilegedHelper::Outcome replaced = PrivilegedHelper::runAs(otherUser,
                { QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral(
                        "printf '%s\\n' \"$2\" \"$3\" \"$4\" > \"$1.his\" && mv -f \"$1.his\" \"$1\""),
                    QStringLiteral("sh"), folder.file(".marrowVale-finished"), versions[2], versions[1],
                    versions[0] });
            QVERIFY2(replaced.succeeded(), replaced.output.constData());
            entry = folder.file(".marrowVale-finished");
            what = QStringLiteral("a file");
        } else {
            entry = folder.file(
                planted == Planted::linkAtRecord ? ".marrowVale-finished" : ".marrowVale-recorded");
            QVERIFY(PrivilegedHelper::runAs(otherUser,
                { QStringLiteral("ln"), QStringLiteral("-s"), QStringLiteral("/etc/hostname"), entry })
                        .succeeded());
            what = QStringLiteral("a link to “/etc/hostname”");
        }
        job.destinations[0].retention = 2;
        h.store.replaceJob(job);

        const BackupRunRecord row = runOnce(h, job);
        QCOMPARE(row.result, RunResult::failed);
        const QString whose = mode & 01000
            ? QStringLiteral(
                " You cannot remove it: it belongs to %1, and in this folder only a file's owner, "
                "the folder's owner (root) or an administrator may.")
                  .arg(otherUser)
            : QStringLiteral(" It belongs to %1.").arg(otherUser);
        const QString error = errorOf(row);
        const QString said = mode & 01000
            ? QStringLiteral("Marrowvale keeps the record of this folder's versions in “%1”, but %2 stands "
                             "there.%3")
                  .arg(entry, what, whose)
            : QStringLiteral("Marrowvale keeps no versions in “%1”: others may write in it, and it is not "
                             "sticky, so any of them may rename what is in it.")
                  .arg(folder.path());
        QVERIFY2(error.startsWith(said), qPrintable(error));
        QCOMPARE(folder.snapshots(), versions);
        for (const QString& snapshot : versions)
            QCOMPARE(TempDir::read(folder.file(snapshot + "/a.txt")), QByteArray("alpha"));
        QVERIFY(QFileInfo(entry).exists() || QFileInfo(entry).isSymLink());
        QCOMPARE(h.rsync.attempts("shared"), int(versions.size()));
    }

    // With the note that only recorded snapshots count renamed away (the group's folder stopped being
    // sticky), a folder of another user's named like a snapshot is never one of her versions: never offered
    // for restore, never pruned; her run there stops, as such a folder keeps no versions.
    void anotherUsersFolderIsNeverAVersion()
    {
        MV_NEEDS_PRIVILEGED_HELPER("another user's files");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, 03775));
        Harness h;
        BackupJob job = folder.job(h, "Photos", BackupMode::versioned);
        job.destinations[0].retention = 2;
        h.store.replaceJob(job);
        for (int run = 1; run <= 2; ++run) {
            const BackupRunRecord row = runOnce(h, job);
            QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        }
        QVERIFY(folder.give("root", sharedGroup, 02775));
        const QString his = folder.file("2020-01-01_000000");
        const PrivilegedHelper::Outcome planted = PrivilegedHelper::runAs(otherUser,
            { QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("mv \"$1/.marrowVale-recorded\" \"$1/.kept\" && mkdir \"$2\" && echo his > "
                               "\"$2/his.txt\""),
                QStringLiteral("sh"), folder.path(), his });
        QVERIFY2(planted.succeeded(), planted.output.constData());
        QStringList hers;
        for (const QString& snapshot : folder.snapshots())
            if (folder.file(snapshot) != his)
                hers.prepend(folder.file(snapshot));
        QCOMPARE(VersionedStore::snapshots(folder.path()), hers);

        const BackupRunRecord row = runOnce(h, job);
        QCOMPARE(row.result, RunResult::failed);
        QVERIFY2(errorOf(row).startsWith(
                     QStringLiteral("Marrowvale keeps no versions in “%1”").arg(folder.path())),
            qPrintable(errorOf(row)));
        const QStringList now = VersionedStore::snapshots(folder.path());
        QCOMPARE(now, hers);
        QVERIFY(!now.contains(his));
        QCOMPARE(TempDir::read(his + "/his.txt"), QByteArray("his\n"));
    }

    // A note beside each version, as a step cut short after it recorded one leaves it, or a hand's touch:
    // the record says they are finished, and the next run keeps them all.
    void aNoteBesideEachVersionUnfinishesNone()
    {
        Folder folder(false);
        Harness h;
        BackupJob job = folder.job(h, "Photos", BackupMode::versioned);
        job.destinations[0].retention = 5;
        h.store.replaceJob(job);
        for (int run = 1; run <= 3; ++run) {
            const BackupRunRecord row = runOnce(h, job);
            QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        }
        const QStringList versions = folder.snapshots();
        QCOMPARE(versions.size(), 3);
        for (const QString& snapshot : versions)
            QVERIFY(QFile(folder.file(".marrowVale-unfinished-" + snapshot)).open(QIODevice::WriteOnly));

        const BackupRunRecord row = runOnce(h, job);
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        const QStringList kept = folder.snapshots();
        QCOMPARE(kept.size(), 4);
        QCOMPARE(kept.mid(0, 3), versions);
        for (const QString& snapshot : kept)
            QCOMPARE(TempDir::read(folder.file(snapshot + "/a.txt")), QByteArray("alpha"));
        QCOMPARE(VersionedStore::snapshots(folder.path()).size(), 4);
    }

    // The member whose run made the partial folder of a folder the group writes in (hers, or a sticky one of
    // the group's) may swap it for a link to a folder of this person's at any moment: here after the server's
    // command looked at it and before it tidied it (a stand-in for rmdir on the server's PATH holds the
    // command there). The command tidies the partial folder it entered, and removes nothing of hers through
    // the link, not even her folder named like one of this computer's ended writers.
    void aPartialFolderSwappedByAnotherUserReachesNothingOfHers_data()
    {
        QTest::addColumn<bool>("herFolder");
        QTest::addColumn<int>("mode");
        QTest::newRow("her folder the group writes in") << true << 02775;
        QTest::newRow("sticky group's folder") << false << 03775;
    }
    void aPartialFolderSwappedByAnotherUserReachesNothingOfHers()
    {
        QFETCH(bool, herFolder);
        QFETCH(int, mode);
        MV_NEEDS_PRIVILEGED_HELPER("another user's partial folder");
        const QString own = PartialFolder::writerFolderName(WriterIdentity::thisProcess());
        const mv::test::HeldCommand rm(QStringLiteral("rmdir"), own);
        Folder folder(true, rm.folder());
        QVERIFY(folder.give(herFolder ? SshServer::user() : QStringLiteral("root"), sharedGroup, mode));
        const QString place = folder.file(".rsync-partial");
        // His run made it, sticky as the program makes it where others may write.
        QCOMPARE(runAs(otherUser, "umask 002 && mkdir -m 1775 \"$1\"", { place }), QString());
        const QString hers = folder.nas.mkdir("Documents");
        for (const QString name : { "a.txt", "letter.txt", "notes.md" })
            folder.nas.write("Documents/" + name, "hers");
        folder.nas.write("Documents/sub/inner.txt", "hers too");
        WriterIdentity earlier = WriterIdentity::thisProcess();
        earlier.bootID = "an-earlier-boot";
        folder.nas.write(
            "Documents/" + PartialFolder::writerFolderName(earlier) + "/kept.txt", "hers as well");
        const QStringList before = filesBelow(hers);

        Harness h;
        BackupJob job = folder.job(h, "Docs", BackupMode::incremental);
        // Her run keeps no modes: her folder stays the group's to write in, as she made it.
        job.options.preservePermissions = false;
        h.store.replaceJob(job);
        h.enqueue(job);
        MV_TRY_VERIFY(rm.isHeld() || h.recorded == 1);
        QVERIFY2(rm.isHeld(), qPrintable(errorOf(h.rows().front())));
        QCOMPARE(runAs(otherUser, "mv \"$1\" \"$1.his\" && ln -s \"$2\" \"$1\"", { place, hers }), QString());
        rm.release();
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(filesBelow(hers), before);
        QCOMPARE(TempDir::read(hers + "/sub/inner.txt"), QByteArray("hers too"));
        QVERIFY(!QFileInfo::exists(place + ".his/" + own));
    }

    // In a folder the group writes in (here hers, which is not sticky) the partial folder is sticky and the
    // writer's own folder in it its writer's alone, on a drive and on a server: while this user's transfer
    // writes, another member can neither rename that folder nor write in it.
    void theWritersFolderIsItsWritersAlone_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("drive") << false;
        QTest::newRow("server") << true;
    }
    void theWritersFolderIsItsWritersAlone()
    {
        QFETCH(bool, onServer);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        const QString own = PartialFolder::writerFolderName(WriterIdentity::thisProcess());
        const mv::test::HeldCommand rm(QStringLiteral("rmdir"), own);
        Folder folder(onServer, rm.folder());
        QVERIFY(folder.give(SshServer::user(), sharedGroup, 02775));
        Harness h;
        // On a drive the transfer waits until released; on a server the command's tidying does.
        const QString control = folder.nas.mkdir("control");
        if (!onServer)
            h.rsync.setBehaviour(QStringLiteral("shared"),
                QStringLiteral("touch '%1/writing'\nwhile [ ! -f '%1/go' ]; do nap 0.05; done").arg(control));
        h.enqueue(folder.job(h, "Docs", BackupMode::incremental));
        const auto held = [&] { return onServer ? rm.isHeld() : QFileInfo::exists(control + "/writing"); };
        MV_TRY_VERIFY(held() || h.recorded == 1);
        QVERIFY2(held(), qPrintable(errorOf(h.rows().front())));

        const QString partial = folder.file(".rsync-partial");
        const QString writers = partial + u'/' + own;
        struct stat status { };
        QCOMPARE(::lstat(QFile::encodeName(partial).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(03775));
        QVERIFY(runAs(otherUser, "mv \"$1\" \"$1.aside\"", { writers }).endsWith("(failed)"));
        QVERIFY(runAs(otherUser, "mkdir \"$1/planted\"", { writers }).endsWith("(failed)"));
        QVERIFY(QFileInfo(writers).isDir());
        rm.release();
        QFile(control + "/go").open(QIODevice::WriteOnly);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QVERIFY(!QFileInfo::exists(writers));
    }

    // Versioned runs of this user keep their snapshots and prune the oldest by the retention count, in a
    // folder of its own and in a group's sticky one (one that is not sticky keeps no versions).
    void versionsArePrunedAsThisUser_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::newRow("its own folder") << false;
        QTest::newRow("the group's sticky folder") << true;
    }
    void versionsArePrunedAsThisUser()
    {
        QFETCH(bool, groups);
        Folder folder(false);
        if (groups) {
            MV_NEEDS_PRIVILEGED_HELPER("a folder of root's group");
            QVERIFY(folder.give("root", sharedGroup, 03775));
        }
        Harness h;
        BackupJob job = folder.job(h, "Photos", BackupMode::versioned);
        job.destinations[0].retention = 2;
        h.store.replaceJob(job);
        QStringList first;
        for (int run = 1; run <= 3; ++run) {
            h.enqueue(job);
            MV_TRY_COMPARE(h.recorded, run);
            QVERIFY2(h.rows().front().result == RunResult::success, qPrintable(errorOf(h.rows().front())));
            if (run == 1)
                first = folder.snapshots();
            h.clock.advance(1h);
        }
        QCOMPARE(first.size(), 1);
        const QStringList kept = folder.snapshots();
        QCOMPARE(kept.size(), 2);
        QVERIFY(!kept.contains(first.first()));
        for (const QString& snapshot : kept)
            QCOMPARE(TempDir::read(folder.file(snapshot + "/b.txt")), QByteArray("beta"));
        QVERIFY(!QFileInfo::exists(folder.file(markName)));
    }

    // In her folder the group writes in, which is not sticky, another member may rename a folder of her
    // backup, whose files only the backup still holds, to the partial folder's name. Her next run never takes
    // it for its partial folder: it stops before writing, saying what stands there and whose it is, and her
    // files stay.
    void aFolderRenamedToThePartialFoldersNameIsNeverEmptied()
    {
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        Folder folder(false);
        QVERIFY(folder.give(SshServer::user(), sharedGroup, 02775));
        Harness h;
        BackupJob job = folder.job(h, "Docs", BackupMode::incremental);
        // Her runs keep no modes: her folder stays the group's to write in, as she made it.
        job.options.preservePermissions = false;
        h.store.replaceJob(job);
        const QString kept = job.source.path + QStringLiteral("/keep");
        QVERIFY(QDir().mkpath(kept));
        QFile old(kept + QStringLiteral("/old.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("only the backup keeps this") > 0);
        old.close();
        const BackupRunRecord first = runOnce(h, job);
        QVERIFY2(first.result == RunResult::success, qPrintable(errorOf(first)));
        QVERIFY(QDir(kept).removeRecursively());
        const QString partial = folder.file(QStringLiteral(".rsync-partial"));
        QCOMPARE(runAs(otherUser, QStringLiteral("mv \"$1\" \"$2\""),
                     { folder.file(QStringLiteral("keep")), partial }),
            QString());

        const BackupRunRecord row = runOnce(h, job);

        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(errorOf(row),
            QStringLiteral(
                "Marrowvale keeps unfinished copies in “%1”, but a folder without the sticky bit "
                "stands there. Where others may write, the one Marrowvale makes is sticky: this one "
                "is not Marrowvale's, and nothing in it is used or removed. It belongs to %2. "
                "Nothing was written. Remove or rename it, then run the backup again.")
                .arg(partial, QLatin1String(mv::test::TestUsers::testUser)));
        QCOMPARE(
            TempDir::read(partial + QStringLiteral("/old.txt")), QByteArray("only the backup keeps this"));
    }

    // Her destination is a folder of hers in a group's folder. As her run's rsync starts, another member
    // renames it aside and puts at its name her own team folder, or a folder of his that anyone may write
    // in, holding the folder her run's rsync would look for its temporary files in. Her run writes and
    // deletes only in the folder it checked, now aside: the team folder keeps every
    // file a mirror would have deleted and the notes an incremental run would have overwritten, and nothing
    // of hers is written into his folder.
    void aDestinationSwappedAsRsyncStartsIsNeverUsed_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("his");
        QTest::newRow("mirror, her team folder") << BackupMode::mirror << false;
        QTest::newRow("incremental, her team folder") << BackupMode::incremental << false;
        QTest::newRow("mirror, his folder") << BackupMode::mirror << true;
        QTest::newRow("incremental, his folder") << BackupMode::incremental << true;
    }
    void aDestinationSwappedAsRsyncStartsIsNeverUsed()
    {
        QFETCH(BackupMode, mode);
        QFETCH(bool, his);
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, 02775));
        const QString destination = folder.file("alice-bk");
        const QString team = folder.file("team");
        QVERIFY(QDir().mkpath(team + "/sub"));
        for (const QString name : { "keep-me.txt", "sub/deep.txt", "notes.txt" })
            writeAt(team + u'/' + name, "the team's");
        QVERIFY(QFile::setPermissions(team, QFile::permissions(team) | QFile::WriteGroup));
        const QString put = his ? folder.file("his") : team;
        if (his)
            QCOMPARE(runAs(otherUser, "mkdir -m 0777 \"$1\"", { put }), QString());
        const auto inside = [](const QString& folder) {
            QStringList files = filesBelow(folder);
            for (QString& file : files)
                file = QDir(folder).relativeFilePath(file);
            files.removeIf([](const QString& name) { return name.startsWith(u".marrowVale-"); });
            return files;
        };
        const QStringList before = inside(put);
        Harness h;
        BackupJob job = folder.job(h, "Docs", mode);
        job.destinations[0].path = destination;
        h.store.replaceJob(job);
        writeAt(job.source.path + "/notes.txt", "her notes");
        const QString control = folder.nas.mkdir("control");
        h.rsync.setBehaviour(QStringLiteral("alice-bk"),
            QStringLiteral("touch '%1/writing'\nwhile [ ! -f '%1/go' ]; do nap 0.05; done").arg(control));
        h.enqueue(job);
        MV_TRY_VERIFY(QFileInfo::exists(control + "/writing") || h.recorded == 1);
        QVERIFY2(QFileInfo::exists(control + "/writing"), qPrintable(errorOf(h.rows().front())));
        // With the folder rsync would look for its temporary files in, which her run made in hers.
        RunPlan writing;
        writing.writer = WriterIdentity::thisProcess();
        const QString temporaries = PartialFolder::ownFolder(writing);
        QCOMPARE(runAs(otherUser, "mkdir -p -m 0777 \"$2/$3\" && mv \"$1\" \"$1.aside\" && mv \"$2\" \"$1\"",
                     { destination, put, temporaries }),
            QString());
        QFile(control + "/go").open(QIODevice::WriteOnly);
        MV_TRY_COMPARE(h.recorded, 1);

        for (const QString name : { "a.txt", "b.txt", "notes.txt" })
            QVERIFY2(!QFileInfo::exists(destination + u'/' + name) || !his, qPrintable(name));
        QCOMPARE(inside(destination), before);
        if (!his)
            QCOMPARE(TempDir::read(destination + "/notes.txt"), QByteArray("the team's"));
        QCOMPARE(TempDir::read(destination + ".aside/notes.txt"), QByteArray("her notes"));
        QCOMPARE(TempDir::read(destination + ".aside/b.txt"), QByteArray("beta"));
    }

    // As her second run's rsync starts in her folder the group writes in, another member renames her partial
    // folder aside and puts at its name a folder of his holding a folder at her writer's name that anyone may
    // write in.
    // rsync writes her temporary files only in the writer's folder her run checked: nothing lands in his,
    // where he could replace them with files of his, and her backup holds her bytes. The run says that
    // what stands at the partial folder's name was left as it is.
    void theTemporaryFolderIsNeverAnotherMembers()
    {
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        Folder folder(false);
        QVERIFY(folder.give(SshServer::user(), sharedGroup, 02775));
        Harness h;
        BackupJob job = folder.job(h, "Docs", BackupMode::incremental);
        // Her runs keep no modes: her folder stays the group's to write in, as she made it.
        job.options.preservePermissions = false;
        h.store.replaceJob(job);
        const BackupRunRecord first = runOnce(h, job);
        QVERIFY2(first.result == RunResult::success, qPrintable(errorOf(first)));
        writeAt(job.source.path + "/d/big.bin", QByteArray(300'000, 'h'));
        const QString his = folder.file("his");
        const QString writers = his + u'/' + PartialFolder::writerFolderName(WriterIdentity::thisProcess());
        QCOMPARE(runAs(otherUser, "mkdir \"$1\" && mkdir -m 0777 \"$2\" && touch -d 2001-01-01 \"$2\"",
                     { his, writers }),
            QString());
        const QString control = folder.nas.mkdir("control");
        h.rsync.setBehaviour(QStringLiteral("shared"),
            QStringLiteral("touch '%1/writing'\nwhile [ ! -f '%1/go' ]; do nap 0.05; done").arg(control));
        h.enqueue(job);
        MV_TRY_VERIFY(QFileInfo::exists(control + "/writing") || h.recorded == 2);
        QVERIFY2(QFileInfo::exists(control + "/writing"), qPrintable(errorOf(h.rows().front())));
        const QString partial = folder.file(".rsync-partial");
        QCOMPARE(runAs(otherUser, "mv \"$1\" \"$1.aside\" && mv \"$2\" \"$1\"", { partial, his }), QString());
        QFile(control + "/go").open(QIODevice::WriteOnly);
        MV_TRY_COMPARE(h.recorded, 2);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(TempDir::read(folder.file("d/big.bin")), QByteArray(300'000, 'h'));
        const QString put = partial + u'/' + QFileInfo(writers).fileName();
        QCOMPARE(QDir(put).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QFileInfo(put).lastModified().date().year(), 2001);
        QVERIFY2(logOf(row).contains(QStringLiteral("was renamed or replaced while it ran")),
            qPrintable(logOf(row)));
    }

    // She backs up a team folder (its folders group-writable and set-group-id) into a folder of hers in a
    // set-group-id group's folder, whose group what she makes there takes. Every run succeeds, the second
    // one too, and nothing the backup made there lets the group write, her destination folder included.
    void aTeamFolderIsBackedUpAgainIntoAGroupsFolder_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental") << BackupMode::incremental;
        QTest::newRow("mirror") << BackupMode::mirror;
    }
    void aTeamFolderIsBackedUpAgainIntoAGroupsFolder()
    {
        QFETCH(BackupMode, mode);
        MV_NEEDS_PRIVILEGED_HELPER("a folder of root's group");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, 02775));
        Harness h;
        BackupJob job = folder.job(h, "Team", mode);
        const QString destination = folder.file("alice-bk");
        job.destinations[0].path = destination;
        h.store.replaceJob(job);
        writeAt(job.source.path + "/d/f1.txt", "hers");
        for (const QString& path : { job.source.path, job.source.path + "/d" })
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 02775), 0);

        for (int run = 1; run <= 2; ++run) {
            const BackupRunRecord row = runOnce(h, job);
            QVERIFY2(
                row.result == RunResult::success, qPrintable(QString::number(run) + ": " + errorOf(row)));
        }
        QCOMPARE(TempDir::read(destination + "/d/f1.txt"), QByteArray("hers"));
        for (const QString& path : { destination, destination + "/d" }) {
            struct stat status { };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            QCOMPARE(status.st_mode & (S_IWGRP | S_IWOTH), mode_t(0));
        }
    }

    // Her versions are kept in a group's sticky folder, of a team folder whose folders are group-writable.
    // As her second run's rsync starts, another member tries to swap the earlier version's folder for a
    // look-alike of his (her names, sizes, modes and times; his bytes). He cannot: nothing her backup made
    // there lets him. Her new version holds her bytes.
    void anEarlierVersionsFolderIsNeverSwappedForHis()
    {
        MV_NEEDS_PRIVILEGED_HELPER("another member of the group");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, 03775));
        Harness h;
        const BackupJob job = folder.job(h, "Team", BackupMode::versioned);
        for (const QString name : { "f1.txt", "f2.txt" })
            writeAt(job.source.path + "/d/" + name, "hers");
        for (const QString& path : { job.source.path, job.source.path + "/d" })
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 02775), 0);
        const BackupRunRecord first = runOnce(h, job);
        QVERIFY2(first.result == RunResult::success, qPrintable(errorOf(first)));
        QCOMPARE(folder.snapshots().size(), 1);
        const QString earlier = folder.file(folder.snapshots().first());
        const QString lookAlike = folder.file("look-alike");
        QCOMPARE(runAs(otherUser, "mkdir \"$1\"", { lookAlike }), QString());
        const QString control = folder.nas.mkdir("control");
        h.rsync.setBehaviour(QStringLiteral("shared"),
            QStringLiteral("touch '%1/writing'\nwhile [ ! -f '%1/go' ]; do nap 0.05; done").arg(control));
        h.enqueue(job);
        MV_TRY_VERIFY(QFileInfo::exists(control + "/writing") || h.recorded == 2);
        QVERIFY2(QFileInfo::exists(control + "/writing"), qPrintable(errorOf(h.rows().front())));
        runAs(otherUser,
            "for f in \"$1\"/d/*; do n=${f##*/}; printf HIS! > \"$2/$n\"; chmod --reference=\"$f\" "
            "\"$2/$n\"; "
            "touch -r \"$f\" \"$2/$n\"; done; mv \"$1/d\" \"$1/d.aside\" && mv \"$2\" \"$1/d\"",
            { earlier, lookAlike });
        QFile(control + "/go").open(QIODevice::WriteOnly);
        MV_TRY_COMPARE(h.recorded, 2);

        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        const QStringList versions = folder.snapshots();
        QCOMPARE(versions.size(), 2);
        for (const QString name : { "f1.txt", "f2.txt" })
            QCOMPARE(TempDir::read(folder.file(versions.last() + "/d/" + name)), QByteArray("hers"));
        QCOMPARE(TempDir::read(earlier + "/d/f1.txt"), QByteArray("hers"));
    }

    // Only its owner may set a group's (sticky) folder's own time and mode: a run of another member into it
    // succeeds without a note she can neither act on nor needs, though rsync's log says it.
    void aGroupsFolderTimeIsNoNoteOfHers()
    {
        MV_NEEDS_PRIVILEGED_HELPER("a folder of root's group");
        Folder folder(false);
        QVERIFY(folder.give("root", sharedGroup, 03775));
        Harness h;
        const BackupRunRecord row = runOnce(h, folder.job(h, "Docs", BackupMode::incremental));
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(errorOf(row), QStringLiteral("none"));
        QVERIFY2(logOf(row).contains(QStringLiteral("\"%1/.\": Operation not permitted").arg(folder.path())),
            qPrintable(logOf(row)));
        QCOMPARE(TempDir::read(folder.file("b.txt")), QByteArray("beta"));
    }
};

int main(int argc, char** argv)
{
    // A second copy of the program for a test of the first: `--second-copy USER MODE FOLDER CONTROL`.
    const bool second = argc == 6 && QByteArrayView(argv[1]) == "--second-copy";
    return mv::test::runAsOrdinaryUser(
        argc, argv,
        [second](int argc, char** argv) {
            QCoreApplication app(argc, argv);
            qRegisterMetaType<RunKey>();
            if (second)
                return SecondCopy::run(*enumFromString<BackupMode>(QString::fromLatin1(argv[3])),
                    QFile::decodeName(argv[4]), QFile::decodeName(argv[5]));
            tst_OrdinaryUser test;
            QTEST_SET_MAIN_SOURCE_PATH
            return QTest::qExec(&test, argc, argv);
        },
        second ? argv[2] : mv::test::TestUsers::testUser);
}

#include "tst_OrdinaryUser.moc"

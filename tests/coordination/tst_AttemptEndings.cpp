#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FuseDrive.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/SshServer.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace mv;
using namespace std::chrono_literals;

using Harness = mv::test::CoordinatorHarness;
using mv::test::local;
using mv::test::ScriptedRsync;
using mv::test::ssh;

namespace {

// rsync as a user who is not root: root reads every file whatever its mode, a person does not.
const QString withoutRootsReading
    = QStringLiteral("exec setpriv --bounding-set=-dac_override,-dac_read_search /usr/bin/rsync \"$@\" 8<&-");

// A destination on a file system of 16 MiB, and a source of 24 files of 1 MB each besides a.txt and b.txt:
// an attempt fills it after about 15 files.
constexpr char fullDriveSize[] = "size=16777216";

void writeBigFiles(Harness& h, const QString& job)
{
    for (int i = 1; i <= 24; ++i)
        h.files.write(QStringLiteral("sources/%1/f%2.bin").arg(job).arg(i, 2, 10, QLatin1Char('0')),
            QByteArray(1'000'000, char('a' + i)));
}

// The copies a run left in `folder`, without the folder of unfinished ones.
QStringList copiedFiles(const QString& folder)
{
    return QDir(folder).entryList({ "*.txt", "*.bin" }, QDir::Files);
}

QStringList logLines(const QString& path)
{
    return QString::fromUtf8(mv::test::TempDir::read(path)).split(u'\n', Qt::SkipEmptyParts);
}

bool makeUnreadable(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0) == 0;
}

// A folder 21 levels deep of 200-byte names, with a file at its bottom: its path passes the 4,096 bytes a
// path may have. Made one level at a time from the one above, as no call takes the whole path.
bool writeTooLongPath(const QString& top)
{
    if (!QDir().mkpath(top))
        return false;
    int folder = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray level(200, 'd');
    for (int i = 0; i < 21 && folder >= 0; ++i) {
        const int below = ::mkdirat(folder, level.constData(), 0755) == 0
            ? ::openat(folder, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(folder);
        folder = below;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(folder);
    const bool written = file >= 0 && ::write(file, "deep", 4) == 4;
    if (file >= 0)
        ::close(file);
    return written;
}

// Removes a tree that QDir cannot (folders without any permission, paths past 4,096 bytes) when it goes.
struct RemovedAtEnd {
    QString path;
    ~RemovedAtEnd() { QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), path }); }
};

} // namespace

// How a run of several attempts ends: what its row counts, what its summary says, and which failures
// before a transfer are tried again. On real rsync, real file systems that fill up, and a real sshd.
class tst_AttemptEndings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo("/usr/bin/rsync").isExecutable());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The first attempt fills the disk; its retry is refused by the checks, as no space is left. The run
    // ends with what the first attempt did and why it stopped, not with the refusal, which the log tells.
    void aRetryThatCannotStartKeepsTheFirstAttempt()
    {
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
        });
        const QString drive = h.files.mkdir("drive");
        const mv::test::Mount mounted = mv::test::Mount::tmpfs(drive, fullDriveSize);
        const BackupJob job = h.addJob("Docs", local("drive/backup"));
        writeBigFiles(h, "Docs");
        const RunKey key = h.enqueue(job, false, RunTrigger::schedule);
        MV_TRY_COMPARE(h.phase(key), "waiting");
        h.clock.advance(30s);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const qsizetype copied = copiedFiles(drive + "/backup").size();
        QVERIFY(copied > 2 && copied < 26);
        QCOMPARE(row.filesCopied, qint64(copied));
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.startsWith(QStringLiteral("The destination filled up after %1 files (").arg(copied)),
            qPrintable(summary));
        QCOMPARE(h.destination(key).lastError, std::optional(summary));
        QVERIFY(row.logPath);
        const QStringList lines = logLines(*row.logPath);
        QVERIFY(lines.contains("Attempt 1 of 2"));
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                     [](const QString& line) {
                         return line.startsWith("Attempt 2 of 2 could not start: ")
                             && line.endsWith("Nothing was written.");
                     }),
            qPrintable(lines.join(u'\n').right(2000)));
    }

    // A row counts what the destination holds from the run: nothing of a versioned attempt whose snapshot
    // was discarded, and a file rsync could not read in no attempt.
    void rowCountsWhatTheDestinationHolds_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<int>("retries");
        QTest::addColumn<qint64>("files");
        QTest::newRow("versioned, every attempt fills the disk")
            << "full" << BackupMode::versioned << 2 << qint64(0);
        QTest::newRow("an unreadable file, tried twice")
            << "unreadable" << BackupMode::incremental << 1 << qint64(2);
    }
    void rowCountsWhatTheDestinationHolds()
    {
        QFETCH(QString, setup);
        QFETCH(BackupMode, mode);
        QFETCH(int, retries);
        QFETCH(qint64, files);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        h.settings([retries](AppSettings& s) {
            s.retryAttempts = retries;
            s.retryDelaySeconds = 30;
        });
        const QString drive = h.files.mkdir("drive");
        const mv::test::Mount mounted = mv::test::Mount::tmpfs(drive, fullDriveSize);
        const BackupJob job = h.addJob("Docs", local("drive/backup"), mode);
        if (setup == "full") {
            writeBigFiles(h, "Docs");
        } else {
            QVERIFY(makeUnreadable(h.files.write("sources/Docs/secret.txt", "not for everyone")));
            h.rsync.setBehaviour("backup", withoutRootsReading);
        }
        const RunKey key = h.enqueue(job);
        for (int retry = 1; retry <= retries; ++retry) {
            MV_TRY_COMPARE(h.message(key), QStringLiteral("Retrying in 30s (%1/%2)").arg(retry).arg(retries));
            h.clock.advance(30s);
        }
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rsync.attempts("backup"), retries + 1);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QCOMPARE(row.filesCopied, files);
        if (files == 0)
            QCOMPARE(row.bytesTransferred, qint64(0));
        const QStringList held = mode == BackupMode::versioned
            ? QDir(drive + "/backup").entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            : copiedFiles(drive + "/backup");
        QCOMPARE(held.size(), files);
    }

    // Items rsync could not read or write are told in the program's sentence: what could not be read or
    // written, the first item by a name a person can read, how many more the log names; and what became of
    // a versioned attempt's snapshot, removed or, when something mounted inside holds it, left and why.
    void failuresAreSaidInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<QString>("summary"); // a pattern; <source> is the job's folder
        QTest::newRow("two folders and a file that cannot be read")
            << "unreadable" << BackupMode::incremental
            << "^" + QRegularExpression::escape("Marrowvale could not read the folder “") + "<source>"
                + QRegularExpression::escape("/a-caf\uFFFD-latin1”: permission denied. The log names 2 more.")
                + "$";
        QTest::newRow("a path of more than 4,096 bytes")
            << "long path" << BackupMode::incremental
            << "^The path “long/[d/]{94}…[d/]{60}” is too long to copy: a path may be at most 4,096 "
               "bytes long\\. The log has the details\\.$";
        QTest::newRow("a full disk, versioned")
            << "full" << BackupMode::versioned
            << "^The destination filled up after \\d+ files \\([\\d.]+ MB\\): the file “.*/f\\d\\d\\.bin” "
               "\\(1 MB\\) could not be written with [\\d,]+ (KB|bytes) left\\. The log has the details\\. "
               "The "
               "unfinished snapshot was removed; the earlier snapshots are unchanged\\.$";
        QTest::newRow("a full disk, versioned, a mount inside the snapshot")
            << "held" << BackupMode::versioned
            << "^The destination filled up after \\d+ files \\([\\d.]+ MB\\): the file “.*/f\\d\\d\\.bin” "
               "\\(1 MB\\) could not be written with [\\d,]+ (KB|bytes) left\\. The log has the details\\. "
               "The "
               "unfinished snapshot "
               ".*/drive/backup/\\d{4}-\\d\\d-\\d\\d_\\d{4,6} could not be removed: Another file system is "
               "mounted there and was left as it is \\(.*/held\\)\\. The next backup tries again to remove "
               "it first; the earlier snapshots are unchanged\\.$";
    }
    void failuresAreSaidInTheProgramsWords()
    {
        QFETCH(QString, setup);
        QFETCH(BackupMode, mode);
        QFETCH(QString, summary);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        const QString drive = h.files.mkdir("drive");
        const mv::test::Mount mounted = mv::test::Mount::tmpfs(drive, fullDriveSize);
        const BackupJob job = h.addJob("Docs", local("drive/backup"), mode);
        const RemovedAtEnd source { job.source.path };
        if (setup == "unreadable") {
            // A name that is not UTF-8, with é in Latin-1: rsync writes its byte as an escape.
            const QByteArray latin1 = QFile::encodeName(job.source.path) + "/a-caf\xe9-latin1";
            QCOMPARE(::mkdir(latin1.constData(), 0), 0);
            h.files.write("sources/Docs/b-locked/inside.txt", "hidden");
            const QString file = h.files.write("sources/Docs/c-secret.txt", "not for everyone");
            for (const QString& path : { job.source.path + "/b-locked", file })
                QVERIFY(makeUnreadable(path));
            h.rsync.setBehaviour("backup", withoutRootsReading);
        } else if (setup == "long path") {
            QVERIFY(writeTooLongPath(job.source.path + "/long"));
        } else {
            writeBigFiles(h, "Docs");
        }
        if (setup == "held") // mounted before rsync writes, left mounted: the drive's unmount detaches it
            h.rsync.setBehaviour(
                "backup", "mkdir \"${target%/}/held\" && mount -t tmpfs held \"${target%/}/held\"");
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const QString said = row.errorSummary.value_or(QString());
        const QRegularExpression expected(
            QString(summary).replace("<source>", QRegularExpression::escape(job.source.path)));
        QVERIFY2(expected.match(said).hasMatch(), qPrintable(said));
        QVERIFY2(!said.contains("rsync") && !said.contains("\\#"), qPrintable(said));
        QCOMPARE(h.coordinator.issue()->message, said);
    }

    // A cancel says what stays of the run, as its mode keeps it: the files copied; for a versioned run on a
    // drive, no snapshot, or one the next run removes when something holds it; on a server, where nothing
    // removes snapshots, the unfinished one with the files copied.
    void aCancelSaysWhatStays_data()
    {
        QTest::addColumn<QString>(
            "place"); // "drive", "held" (something is mounted in the snapshot), "server"
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<QString>("summary"); // a pattern
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("files"); // the row's count, and the files the destination holds
        QTest::newRow("incremental") << "drive" << BackupMode::incremental
                                     << "^Cancelled by the user\\. Partial files were kept\\.$"
                                     << "Cancelled. Files already copied were kept." << qint64(2);
        QTest::newRow("versioned") << "drive" << BackupMode::versioned
                                   << "^Cancelled by the user\\. The unfinished snapshot was removed; the "
                                      "earlier snapshots are unchanged\\.$"
                                   << "Cancelled. The unfinished snapshot was removed." << qint64(0);
        QTest::newRow("versioned, a mount in the snapshot")
            << "held" << BackupMode::versioned
            << "^Cancelled by the user\\. The unfinished snapshot .*/backup/\\d{4}-\\d\\d-\\d\\d_\\d{4,6} "
               "could "
               "not be removed: Another file system is mounted there and was left as it is \\(.*/held\\)\\. "
               "The next backup tries again to remove it first; the earlier snapshots are unchanged\\.$"
            << "Cancelled. The next backup removes the unfinished snapshot." << qint64(0);
        QTest::newRow("versioned, server")
            << "server" << BackupMode::versioned
            << "^Cancelled by the user\\. The files already copied stay on the server in an unfinished "
               "snapshot; it is not a complete version, and Marrowvale does not remove it\\.$"
            << "Cancelled. An unfinished snapshot stays on the server." << qint64(2);
    }
    void aCancelSaysWhatStays()
    {
        QFETCH(QString, place);
        QFETCH(BackupMode, mode);
        QFETCH(QString, summary);
        QFETCH(QString, message);
        QFETCH(qint64, files);
        if (place == "held" && !mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        const QString drive = h.files.mkdir("drive");
        std::optional<mv::test::Mount> mounted;
        std::optional<mv::test::SshServer> server;
        BackupJob job;
        QString scripted = "backup";
        if (place == "server") {
            server.emplace();
            job = h.addJob("Docs",
                ssh(mv::test::SshServer::user(), server->host(), server->port(), drive + "/backup"), mode);
            job.destinations[0].identityFile = server->identityFile();
            h.store.replaceJob(job);
            scripted = mv::test::SshServer::user() + '@' + server->host() + ":.";
        } else {
            if (place == "held") // the drive's unmount takes the mount inside with it
                mounted.emplace(mv::test::Mount::tmpfs(drive));
            job = h.addJob("Docs", local("drive/backup"), mode);
        }
        const QString holding = place == "held"
            ? QStringLiteral("mkdir \"${target%/}/held\" && mount -t tmpfs held \"${target%/}/held\"\n")
            : QString();
        h.rsync.setBehaviour(scripted,
            holding + "/usr/bin/rsync \"$@\" 8<&-\n" + mv::test::ScriptedRsync::markReached("copied") + '\n'
                + mv::test::ScriptedRsync::holdUntilReleased());
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(h.rsync.hasReached(scripted, "copied"));
        h.coordinator.cancel(key.jobID, key.destinationID);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::cancelled);
        const QString said = row.errorSummary.value_or(QString());
        QVERIFY2(QRegularExpression(summary).match(said).hasMatch(), qPrintable(said));
        QCOMPARE(h.message(key), message);
        QCOMPARE(row.filesCopied, files);
        const QString backup = drive + "/backup";
        const QStringList snapshots = QDir(backup).entryList({ "20*" }, QDir::Dirs);
        if (mode == BackupMode::incremental) {
            QCOMPARE(copiedFiles(backup).size(), files);
            return;
        }
        QCOMPARE(snapshots.size(), place == "drive" ? 0 : 1);
        if (place == "server")
            QCOMPARE(copiedFiles(backup + '/' + snapshots.first()), (QStringList { "a.txt", "b.txt" }));
    }

    // A server folder that fills up. rsync's sender names files past the one whose write failed, before the
    // server has them: the row and the summary count what the server holds whole, the summary all attempts,
    // and no unfinished copy stays to fill the server for the next attempt or run; a partial folder that
    // cannot be removed (something is mounted in it) is named.
    void aFullServerIsToldAsItHoldsTheFiles_data()
    {
        QTest::addColumn<bool>("mountInside");
        QTest::newRow("tidied") << false;
        QTest::newRow("a mount in the partial folder") << true;
    }
    void aFullServerIsToldAsItHoldsTheFiles()
    {
        QFETCH(bool, mountInside);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = 30;
        });
        const QString remote = h.files.mkdir("remote");
        const mv::test::Mount mounted = mv::test::Mount::tmpfs(remote, fullDriveSize);
        const QString partial = remote + "/.rsync-partial";
        std::optional<mv::test::Mount> holding;
        if (mountInside) {
            holding.emplace(mv::test::Mount::tmpfs(h.files.mkdir("remote/.rsync-partial/held")));
            // Sticky, as the program makes it where others may write (the tmpfs's top folder is 1777).
            QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 01777), 0);
        }
        mv::test::SshServer server;
        BackupJob job
            = h.addJob("Docs", ssh(mv::test::SshServer::user(), server.host(), server.port(), remote));
        job.destinations[0].identityFile = server.identityFile();
        h.store.replaceJob(job);
        writeBigFiles(h, "Docs");
        const RunKey key = h.enqueue(job, false, RunTrigger::schedule);
        for (int retry = 1; retry <= 2; ++retry) {
            MV_TRY_COMPARE(h.message(key), QStringLiteral("Retrying in 30s (%1/2)").arg(retry));
            h.clock.advance(30s);
        }
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const qsizetype held = copiedFiles(remote).size();
        QVERIFY(held > 2 && held < 26);
        QCOMPARE(row.filesCopied, qint64(held));
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.startsWith(QStringLiteral("The destination filled up after %1 files (").arg(held)),
            qPrintable(summary));
        QVERIFY2(
            summary.contains(QRegularExpression("“.*/f\\d\\d\\.bin” \\(1 MB\\) could not be written with "
                                                "[\\d,]+ (KB|bytes) left\\.")),
            qPrintable(summary));
        if (mountInside) {
            QVERIFY2(summary.contains(QStringLiteral(
                         " The folder %1 on the server, which holds unfinished copies, could not be "
                         "removed: ")
                                          .arg(partial)),
                qPrintable(summary));
            QVERIFY2(summary.endsWith(
                         "Device or resource busy. Nothing in it is needed any more; it can be deleted."),
                qPrintable(summary));
            QVERIFY(!summary.contains("MV_"));
        } else {
            QVERIFY(!QFileInfo::exists(partial));
        }
        QCOMPARE(QDir(partial).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A file bigger than the space left, at a first run and at the next, on a file system in memory and on
    // an exFAT drive through FUSE: the summary names it, its size and the space there is, counts only what
    // stayed (never the part of it that was removed), and says the destination is full only when it is.
    void aFileBiggerThanTheSpaceLeftIsNamed_data()
    {
        QTest::addColumn<bool>("exFat");
        QTest::newRow("tmpfs") << false;
        QTest::newRow("exFAT") << true;
    }
    void aFileBiggerThanTheSpaceLeftIsNamed()
    {
        QFETCH(bool, exFat);
        if (!mv::test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        Harness h;
        h.settings([](AppSettings& s) { s.retryAttempts = 0; });
        const QString drive = h.files.mkdir("drive");
        constexpr qint64 driveSize = 32 * 1024 * 1024;
        std::optional<mv::test::Mount> memory;
        std::optional<mv::test::FuseDrive> stick;
        if (exFat) {
            stick.emplace(mv::test::FuseDrive::Format::ExFat, drive, driveSize);
            if (!stick->skipReason().isEmpty())
                QSKIP(qPrintable(stick->skipReason()));
        } else {
            memory.emplace(mv::test::Mount::tmpfs(drive, QStringLiteral("size=%1").arg(driveSize)));
        }
        const BackupJob job = h.addJob("Docs", local("drive/backup"));
        h.files.write("sources/Docs/big.bin", QByteArray(40'000'000, 'b'));
        for (int run = 1; run <= 2; ++run) {
            h.clock.advance(1h); // the newest row first
            h.enqueue(job);
            MV_TRY_COMPARE(h.recorded, run);

            const BackupRunRecord row = h.rows().front();
            QCOMPARE(row.result, RunResult::failed);
            QCOMPARE(row.filesCopied, run == 1 ? 2 : 0);
            QCOMPARE(row.bytesTransferred, run == 1 ? 9 : 0);
            const QRegularExpression expected("^The file “" + QRegularExpression::escape(drive)
                + "/backup/big\\.bin” \\(40 MB\\) does not fit at the destination: 3\\d\\.\\d MB is free "
                  "there\\."
                + (run == 1 ? QStringLiteral(" 2 files \\(9 bytes\\) were written before it\\.") : QString())
                + " The log has the details\\.$");
            const QString summary = row.errorSummary.value_or(QString());
            QVERIFY2(expected.match(summary).hasMatch(), qPrintable(summary));
        }
        QCOMPARE(copiedFiles(drive + "/backup"), (QStringList { "a.txt", "b.txt" }));
        QVERIFY(!QFileInfo::exists(drive + "/backup/.rsync-partial"));
    }

    // An SSH server that does not answer at a scheduled run's start: the run is tried again under the retry
    // settings and goes on once the server is back, its log telling the attempt that could not start. A
    // person's Run Now is answered at once. Neither asks to check the key or the host key.
    void anUnansweredServerIsTriedAgain_data()
    {
        QTest::addColumn<RunTrigger>("trigger");
        QTest::addColumn<RunResult>("result");
        QTest::newRow("scheduled") << RunTrigger::schedule << RunResult::success;
        QTest::newRow("Run Now") << RunTrigger::manual << RunResult::failed;
    }
    void anUnansweredServerIsTriedAgain()
    {
        QFETCH(RunTrigger, trigger);
        QFETCH(RunResult, result);
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = 30;
        });
        mv::test::SshServer server;
        BackupJob job = h.addJob("Docs",
            ssh(mv::test::SshServer::user(), server.host(), server.port(), h.files.filePath("remote")));
        job.destinations[0].identityFile = server.identityFile();
        h.store.replaceJob(job);
        server.stop();
        const RunKey key = h.enqueue(job, false, trigger);
        if (trigger == RunTrigger::schedule) {
            MV_TRY_COMPARE(h.message(key), "Retrying in 30s (1/2)");
            QCOMPARE(h.phase(key), "waiting");
            QCOMPARE(h.recorded, 0);
            server.resume();
            h.clock.advance(30s);
        }
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == result, qPrintable(row.errorSummary.value_or("none")));
        if (result == RunResult::success) {
            QCOMPARE(mv::test::TempDir::read(h.files.filePath("remote/a.txt")), QByteArray("alpha"));
            QVERIFY(row.logPath);
            const QStringList lines = logLines(*row.logPath);
            QVERIFY2(lines.value(0).startsWith("Attempt 1 of 3 could not start: The server did not answer"),
                qPrintable(lines.value(0)));
            QCOMPARE(lines.value(1), "Attempt 2 of 3");
            return;
        }
        QCOMPARE(h.rsync.attempts("remote"), 0);
        const QString summary = row.errorSummary.value_or(QString());
        QVERIFY2(summary.startsWith("The server did not answer: the network or the server may be down."),
            qPrintable(summary));
        QVERIFY2(summary.endsWith("Check the network and that the server is running. Nothing was written."),
            qPrintable(summary));
        QVERIFY2(!summary.contains("known_hosts"), qPrintable(summary));
    }

    // A person's mirror run confirmed with nothing to delete covers only that. Files that appear at the
    // destination before a later attempt starts (another computer's backup) are not deleted, whether they
    // came while a run that failed part way waited for its retry or while the run waited in the queue
    // behind another: the attempt stops and asks, as an unattended mirror does.
    void aConfirmationCoversWhatItsPreviewShowed_data()
    {
        QTest::addColumn<bool>("retried"); // else it waits in the queue
        QTest::newRow("a retry after a failed attempt") << true;
        QTest::newRow("a run that waited in the queue") << false;
    }
    void aConfirmationCoversWhatItsPreviewShowed()
    {
        QFETCH(bool, retried);
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
            s.maxConcurrentJobs = 1;
        });
        const BackupJob job = h.addJob("Docs", local("backup"), BackupMode::mirror);
        const BackupJob ahead = h.addJob("Photos", local("photos"));
        const QString backup = h.files.mkdir("backup");
        if (retried) {
            h.rsync.setBehaviour("backup", "if [ $n = 1 ]; then /usr/bin/rsync \"$@\" 8<&-; exit 23; fi");
        } else {
            h.rsync.setBehaviour("photos", ScriptedRsync::holdUntilReleased());
            const RunKey aheadKey = h.enqueue(ahead);
            MV_TRY_COMPARE(h.phase(aheadKey), "running");
        }

        // As a person's Run Now does: previewed, nothing to delete, queued as confirmed.
        const auto checked = mv::test::waitForOutcome(h.coordinator.previewMirror(job, job.destinations[0]));
        QVERIFY(checked.value && checked.value->has_value());
        QCOMPARE((*checked.value)->preview.totalDeletions, 0);
        h.coordinator.enqueue(job, job.destinations[0], RunTrigger::manual, true, (*checked.value)->prepared);
        const RunKey key = Harness::key(job);
        MV_TRY_COMPARE(h.phase(key), retried ? "waiting" : "queued");

        const QStringList theirs { "laptop/report.txt", "laptop/photos/beach.jpg", "notes.txt" };
        for (const QString& file : theirs)
            h.files.write("backup/" + file, "another computer's");
        if (retried)
            h.clock.advance(30s);
        else
            h.rsync.release("photos");
        MV_TRY_COMPARE(h.recorded, retried ? 1 : 2);

        for (const QString& file : theirs)
            QCOMPARE(mv::test::TempDir::read(backup + '/' + file), QByteArray("another computer's"));
        const std::vector<BackupRunRecord> rows = h.rows();
        const auto docs = std::ranges::find(rows, QStringLiteral("Docs"), &BackupRunRecord::jobName);
        QVERIFY(docs != rows.end());
        const BackupRunRecord row = *docs;
        QCOMPARE(row.result, RunResult::skipped);
        QCOMPARE(row.filesDeleted, 0);
        QCOMPARE(row.errorSummary,
            std::optional<QString>(
                "Mirror would delete 5 items at Docs SSD. Open the dashboard to review and "
                "confirm."));
        QCOMPARE(h.phase(key), "waiting");
        QCOMPARE(h.message(key), "Needs confirmation");
        QCOMPARE(h.coordinator.issue()->title, "Mirror needs confirmation");
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads and children see the test's mounts.
    mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_AttemptEndings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AttemptEndings.moc"

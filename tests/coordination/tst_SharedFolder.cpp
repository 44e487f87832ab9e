#include "engine/lease/FolderLease.h"
#include "engine/lease/FolderOwner.h"
#include "engine/lease/LeaseFile.h"
#include "engine/lease/LeaseSightings.h"
#include "engine/place/PartialFolder.h"
#include "support/CoordinatorHarness.h"
#include "support/EndedProcess.h"
#include "support/EnumCompare.h"
#include "support/FilesBelow.h"
#include "support/HeldCommand.h"
#include "support/IntegrationTimeout.h"
#include "support/ManyProcesses.h"
#include "support/SshServer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Two computers, each with its own copy of the program (its support folder, its computer name), backing up
// into one folder: on a drive or share both reach, or on an SSH server. Real rsync and a real sshd.

using namespace mv;
using namespace std::chrono_literals;

using Harness = mv::test::CoordinatorHarness;
using mv::test::computer;
using mv::test::filesBelow;
using mv::test::local;
using mv::test::ssh;
using mv::test::SshServer;
using mv::test::TempDir;
using mv::test::temporariesOf;

namespace {

const QUrl noGoogle(QStringLiteral("http://127.0.0.1:9"));
const QString markName = QLatin1String(LeaseFile::fileName);

// The folder both computers write in, with the server when it is on one (the server's folder is on this
// computer too, so the test looks into it directly).
struct SharedFolder {
    TempDir nas;
    std::unique_ptr<SshServer> server;

    // `pathFirst`: a folder whose programs the server's commands find first (SshServer::Options).
    explicit SharedFolder(bool onServer, const QString& pathFirst = {})
    {
        SshServer::Options options;
        options.pathFirst = pathFirst;
        if (onServer)
            server = std::make_unique<SshServer>(options);
    }
    QString path() const { return nas.filePath("shared"); }
    QString file(const QString& name) const { return path() + u'/' + name; }

    // A job of the computer `h` that backs up into the folder.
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
    // The name a scripted rsync knows the folder's attempts by.
    QString scripted(BackupMode mode) const
    {
        return server && mode == BackupMode::versioned ? SshServer::user() + u'@' + server->host() + ":."
                                                       : QStringLiteral("shared");
    }
    QStringList snapshots() const { return QDir(path()).entryList({ "20*" }, QDir::Dirs, QDir::Name); }
};

QString errorOf(const BackupRunRecord& row)
{
    return row.errorSummary.value_or(QStringLiteral("none"));
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class tst_SharedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<RunKey>(); }

    void rows_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("drive") << false;
        QTest::newRow("server") << true;
    }

    // While one computer writes a snapshot, the other's versioned run neither tidies it away nor starts: it
    // waits, naming the writer, finds the mark written again at its next look, and fails once its retries
    // end, saying that another backup was writing, its log keeping what each attempt was told. The first run
    // then finishes its snapshot and lets go of the folder.
    void aSecondComputerWaitsWhileTheFirstWrites_data() { rows_data(); }
    void aSecondComputerWaitsWhileTheFirstWrites()
    {
        QFETCH(bool, onServer);
        SharedFolder shared(onServer);
        Harness alpha(noGoogle, computer("alpha"));
        Harness beta(noGoogle, computer("beta"));
        beta.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
        });
        const BackupJob alphaJob = shared.job(alpha, "Photos", BackupMode::versioned);
        const BackupJob betaJob = shared.job(beta, "Photos", BackupMode::versioned);
        const QString scripted = shared.scripted(BackupMode::versioned);
        alpha.rsync.setBehaviour(scripted,
            mv::test::ScriptedRsync::markReached("writing") + u'\n'
                + mv::test::ScriptedRsync::holdUntilReleased());

        const RunKey alphaKey = alpha.enqueue(alphaJob);
        MV_TRY_VERIFY(alpha.rsync.hasReached(scripted, "writing"));
        // On a drive the snapshot is made before rsync starts; on a server the remote command makes it.
        const QStringList writing = shared.snapshots();
        QCOMPARE(writing.size(), onServer ? 0 : 1);

        // An hour later by beta's clock, so that a snapshot of its own would not take alpha's name.
        beta.clock.advance(1h);
        const RunKey betaKey = beta.enqueue(betaJob);
        MV_TRY_VERIFY(beta.phase(betaKey) == "waiting" || beta.recorded == 1);
        QCOMPARE(shared.snapshots(), writing);
        QCOMPARE(beta.message(betaKey), "Backing up from alpha into this folder; this run waits.");
        QVERIFY(QFileInfo::exists(shared.file(markName)));

        const QByteArray seen = TempDir::read(shared.file(markName));
        alpha.clock.advance(FolderLease::refreshInterval);
        MV_TRY_VERIFY(TempDir::read(shared.file(markName)) != seen);
        beta.clock.advance(30s);
        MV_TRY_COMPARE(beta.recorded, 1);
        const BackupRunRecord refused = beta.rows().front();
        QCOMPARE(refused.result, RunResult::failed);
        const QString error = errorOf(refused);
        const QString ended = "Another backup was writing into this folder, so this run could not start.";
        QVERIFY2(
            error.startsWith(ended + ' ') && error.endsWith(" Marrowvale tried 2 times."), qPrintable(error));
        QVERIFY2(!error.contains("waits"), qPrintable(error));
        QCOMPARE(beta.coordinator.issue()->message, ended);
        // A failure's notice, not one that says the run is waiting.
        MV_TRY_COMPARE(beta.server.notices().size(), 1);
        QCOMPARE(beta.server.notices().first().title, "Photos could not finish");
        QVERIFY(refused.logPath);
        const QStringList told
            = QString::fromUtf8(TempDir::read(*refused.logPath)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(told.size(), 2);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const QString line = told.value(attempt - 1);
            QVERIFY2(line.startsWith(QStringLiteral("Attempt %1 of 2 could not start: ").arg(attempt))
                    && line.contains("alpha"),
                qPrintable(line));
        }
        QCOMPARE(beta.rsync.attempts(scripted), 0);
        QCOMPARE(shared.snapshots(), writing);

        alpha.rsync.release(scripted);
        MV_TRY_COMPARE(alpha.recorded, 1);
        QVERIFY2(
            alpha.rows().front().result == RunResult::success, qPrintable(errorOf(alpha.rows().front())));
        QCOMPARE(alpha.lastResult(alphaKey), "success");
        QCOMPARE(shared.snapshots().size(), 1);
        QCOMPARE(TempDir::read(shared.file(shared.snapshots().first() + "/a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
    }

    // A versioned folder is its first computer's: another's versioned run into it is refused, saying whose it
    // is, and neither prunes nor links to its versions; the first computer, renamed since, goes on keeping
    // its versions there.
    void anotherComputersVersionsAreRefused_data() { rows_data(); }
    void anotherComputersVersionsAreRefused()
    {
        QFETCH(bool, onServer);
        SharedFolder shared(onServer);
        Harness alpha(noGoogle, computer("alpha"));
        const BackupJob alphaJob = shared.job(alpha, "Photos", BackupMode::versioned);
        alpha.enqueue(alphaJob);
        MV_TRY_COMPARE(alpha.recorded, 1);
        QVERIFY2(
            alpha.rows().front().result == RunResult::success, qPrintable(errorOf(alpha.rows().front())));
        const QStringList alphas = shared.snapshots();
        QCOMPARE(alphas.size(), 1);

        {
            Harness beta(noGoogle, computer("beta"));
            const BackupJob betaJob = shared.job(beta, "Photos", BackupMode::versioned);
            beta.enqueue(betaJob);
            MV_TRY_COMPARE(beta.recorded, 1);
            const BackupRunRecord refused = beta.rows().front();
            QCOMPARE(refused.result, RunResult::failed);
            const QString error = errorOf(refused);
            QVERIFY2(
                error.contains(
                    QStringLiteral("This folder keeps the versions of %1 on alpha").arg(SshServer::user())),
                qPrintable(error));
            QVERIFY2(
                error.contains("Choose a folder of its own for this backup's versions."), qPrintable(error));
            QCOMPARE(beta.rsync.attempts(shared.scripted(BackupMode::versioned)), 0);
            QCOMPARE(shared.snapshots(), alphas);
            QVERIFY(!QFileInfo::exists(shared.file(markName)));
        }

        WriterIdentity renamed = computer("alpha");
        renamed.computerName = QStringLiteral("alpha-laptop");
        Harness alphaRenamed(noGoogle, renamed);
        alphaRenamed.clock.advance(1h);
        alphaRenamed.enqueue(shared.job(alphaRenamed, "Photos", BackupMode::versioned));
        MV_TRY_COMPARE(alphaRenamed.recorded, 1);
        QVERIFY2(alphaRenamed.rows().front().result == RunResult::success,
            qPrintable(errorOf(alphaRenamed.rows().front())));
        QCOMPARE(shared.snapshots().size(), 2);
        const std::optional<FolderOwner::Owner> owner
            = FolderOwner::parse(TempDir::read(shared.file(FolderOwner::fileName)));
        QVERIFY(owner);
        QCOMPARE(owner->computerName, "alpha");
    }

    // Incremental and mirror runs share the folder's partial folder: while one writes into it, the other
    // waits rather than finishing and removing it under the first; it starts once the first has let go.
    void thePartialFolderIsLeftToItsWriter_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental, drive") << false << BackupMode::incremental;
        QTest::newRow("mirror, drive") << false << BackupMode::mirror;
        QTest::newRow("incremental, server") << true << BackupMode::incremental;
    }
    void thePartialFolderIsLeftToItsWriter()
    {
        QFETCH(bool, onServer);
        QFETCH(BackupMode, mode);
        SharedFolder shared(onServer);
        Harness alpha(noGoogle, computer("alpha"));
        Harness beta(noGoogle, computer("beta"));
        beta.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 30;
        });
        BackupJob alphaJob = shared.job(alpha, "Docs", mode);
        alpha.files.write("sources/Docs/big.bin", QByteArray(512 * 1024, 'x'));
        alphaJob.options.bandwidthLimitKBps = 16; // half a minute: long enough to be caught writing
        alpha.store.replaceJob(alphaJob);
        const BackupJob betaJob = shared.job(beta, "Notes", mode);
        const bool confirmed = mode == BackupMode::mirror;

        const RunKey alphaKey = alpha.enqueue(alphaJob, confirmed);
        const QString partial = shared.file(".rsync-partial");
        MV_TRY_VERIFY(!temporariesOf(partial, "big.bin").isEmpty() || alpha.recorded == 1);
        QVERIFY2(alpha.recorded == 0, qPrintable(errorOf(alpha.rows().front())));
        const QStringList writing = filesBelow(partial);

        const RunKey betaKey = beta.enqueue(betaJob, confirmed);
        MV_TRY_VERIFY(beta.phase(betaKey) == "waiting" || beta.recorded == 1);
        QCOMPARE(filesBelow(partial).size(), writing.size());
        QCOMPARE(beta.message(betaKey), "Backing up from alpha into this folder; this run waits.");

        alpha.coordinator.cancel(alphaKey.jobID, alphaKey.destinationID);
        MV_TRY_COMPARE(alpha.recorded, 1);
        QCOMPARE(alpha.rows().front().result, RunResult::cancelled);
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
        beta.clock.advance(30s);
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY2(beta.rows().front().result == RunResult::success, qPrintable(errorOf(beta.rows().front())));
        QCOMPARE(TempDir::read(shared.file("a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
    }

    // A mark nobody keeps any more is taken over: at once when its program has ended on this computer, and
    // after a look that finds it unchanged for the bound when it is another computer's. The run then lets go
    // of its own mark, so none is left.
    void aStaleMarkIsTakenOver_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("ended");
        QTest::newRow("ended here, drive") << false << true;
        QTest::newRow("ended here, server") << true << true;
        QTest::newRow("not kept fresh, drive") << false << false;
        QTest::newRow("not kept fresh, server") << true << false;
    }
    void aStaleMarkIsTakenOver()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, ended);
        SharedFolder shared(onServer);
        const WriterIdentity betaIdentity = computer("beta");
        Harness beta(noGoogle, betaIdentity);
        beta.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 90;
        });
        WriterIdentity gone = ended ? betaIdentity : computer("gamma");
        gone.instance = QStringLiteral("an-earlier-launch");
        if (ended) {
            gone.processID = test::endedProcess();
            QVERIFY(gone.processID > 0);
        }
        QVERIFY(QDir().mkpath(shared.path()));
        write(shared.file(markName), LeaseFile::content(gone, QStringLiteral("left-behind"), 7));

        const BackupJob job = shared.job(beta, "Docs", BackupMode::incremental);
        const RunKey key = beta.enqueue(job);
        if (!ended) {
            MV_TRY_VERIFY(beta.phase(key) == "waiting" || beta.recorded == 1);
            QCOMPARE(beta.message(key), "Backing up from gamma into this folder; this run waits.");
            beta.clock.advance(LeaseSightings::staleAfter);
        }
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY2(beta.rows().front().result == RunResult::success, qPrintable(errorOf(beta.rows().front())));
        QCOMPARE(TempDir::read(shared.file("a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
    }

    // A writer not heard from for the bound (its computer asleep, say) is taken over while its run still
    // lives: that run leaves the new writer's mark alone and its ending says both may have written at once.
    void aRunWhoseFolderWasTakenOverSaysSo()
    {
        SharedFolder shared(false);
        Harness alpha(noGoogle, computer("alpha"));
        Harness beta(noGoogle, computer("beta"));
        beta.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 90;
        });
        const QString held = mv::test::ScriptedRsync::markReached("writing") + u'\n'
            + mv::test::ScriptedRsync::holdUntilReleased();
        alpha.rsync.setBehaviour("shared", held);
        beta.rsync.setBehaviour("shared", held);

        alpha.enqueue(shared.job(alpha, "Docs", BackupMode::incremental));
        MV_TRY_VERIFY(alpha.rsync.hasReached("shared", "writing"));
        const RunKey betaKey = beta.enqueue(shared.job(beta, "Notes", BackupMode::incremental));
        MV_TRY_COMPARE(beta.message(betaKey), "Backing up from alpha into this folder; this run waits.");
        // Alpha's clock stands still: its mark is not written again.
        beta.clock.advance(LeaseSightings::staleAfter);
        MV_TRY_VERIFY(beta.rsync.hasReached("shared", "writing"));
        QCOMPARE(LeaseFile::parse(TempDir::read(shared.file(markName)))->writer.computerName, "beta");

        alpha.rsync.release("shared");
        MV_TRY_COMPARE(alpha.recorded, 1);
        const QString told = errorOf(alpha.rows().front());
        QVERIFY2(told.startsWith("Another backup took this folder over while this one was not heard from"),
            qPrintable(told));
        QCOMPARE(LeaseFile::parse(TempDir::read(shared.file(markName)))->writer.computerName, "beta");
        beta.rsync.release("shared");
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
    }

    // The same writer hears of the takeover at its next refresh while its transfer still runs: the transfer
    // stops there, and every ending of the run says that the folder was taken over, however it ends after:
    // with no retry left, cancelled while it waits to retry, its retry refused while the new writer writes,
    // or its retry copying once the new writer is done.
    void aRunWhoseFolderIsTakenOverStops_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("retries");
        QTest::addColumn<RunResult>("result");
        QTest::newRow("no retry left") << "end" << 0 << RunResult::failed;
        QTest::newRow("cancelled while it waits to retry") << "cancel" << 1 << RunResult::cancelled;
        QTest::newRow("its retry is refused") << "retry" << 1 << RunResult::failed;
        QTest::newRow("its retry copies") << "retry once the other is done" << 1 << RunResult::success;
    }
    void aRunWhoseFolderIsTakenOverStops()
    {
        QFETCH(QString, then);
        QFETCH(int, retries);
        QFETCH(RunResult, result);
        SharedFolder shared(false);
        Harness alpha(noGoogle, computer("alpha"));
        Harness beta(noGoogle, computer("beta"));
        alpha.settings([retries](AppSettings& s) {
            s.retryAttempts = retries;
            s.retryDelaySeconds = 30;
        });
        beta.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 90;
        });
        // Each computer's first transfer is held until released; a retry copies at once.
        const QString held = QStringLiteral("if [ $n = 1 ]; then %1; %2; fi")
                                 .arg(mv::test::ScriptedRsync::markReached("writing"),
                                     mv::test::ScriptedRsync::holdUntilReleased());
        alpha.rsync.setBehaviour("shared", held);
        beta.rsync.setBehaviour("shared", held);

        const RunKey alphaKey = alpha.enqueue(shared.job(alpha, "Docs", BackupMode::incremental));
        MV_TRY_VERIFY(alpha.rsync.hasReached("shared", "writing"));
        const RunKey betaKey = beta.enqueue(shared.job(beta, "Notes", BackupMode::incremental));
        MV_TRY_COMPARE(beta.message(betaKey), "Backing up from alpha into this folder; this run waits.");
        beta.clock.advance(LeaseSightings::staleAfter);
        MV_TRY_VERIFY(beta.rsync.hasReached("shared", "writing"));

        alpha.clock.advance(FolderLease::refreshInterval);
        if (retries == 0)
            MV_TRY_COMPARE(alpha.recorded, 1);
        else
            MV_TRY_COMPARE(alpha.phase(alphaKey), "waiting");
        QCOMPARE(LeaseFile::parse(TempDir::read(shared.file(markName)))->writer.computerName, "beta");
        if (then == "cancel")
            alpha.coordinator.cancel(alphaKey.jobID, alphaKey.destinationID);
        if (then == "retry once the other is done") {
            beta.rsync.release("shared");
            MV_TRY_COMPARE(beta.recorded, 1);
        }
        if (then.startsWith("retry"))
            alpha.clock.advance(30s);
        MV_TRY_COMPARE(alpha.recorded, 1);
        const BackupRunRecord row = alpha.rows().front();
        QCOMPARE(row.result, result);
        QVERIFY2(
            errorOf(row).contains("Another backup took this folder over while this one was not heard from"),
            qPrintable(errorOf(row)));
        QCOMPARE(alpha.rsync.attempts("shared"), result == RunResult::success ? 2 : 1);

        beta.rsync.release("shared");
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY(!QFileInfo::exists(shared.file(markName)));
    }

    // What stands at the mark's or the owner's place and is no file the program wrote (a link someone
    // planted) is never followed, written through nor removed: the run is refused and says what to remove.
    void aPlantedLinkIsNeverFollowed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mark") << markName;
        QTest::newRow("owner") << QString::fromLatin1(FolderOwner::fileName);
    }
    void aPlantedLinkIsNeverFollowed()
    {
        QFETCH(QString, name);
        SharedFolder shared(false);
        Harness beta(noGoogle, computer("beta"));
        const QString victim = shared.nas.write("victim.txt", "keep me");
        QVERIFY(QDir().mkpath(shared.path()));
        QVERIFY(QFile::link(victim, shared.file(name)));

        beta.enqueue(shared.job(beta, "Photos", BackupMode::versioned));
        MV_TRY_COMPARE(beta.recorded, 1);
        const QString error = errorOf(beta.rows().front());
        QVERIFY2(error.contains(name + " in " + shared.path() + " is not a file Marrowvale wrote."),
            qPrintable(error));
        QVERIFY2(error.contains("Remove it, then run the backup again."), qPrintable(error));
        QCOMPARE(TempDir::read(victim), QByteArray("keep me"));
        QVERIFY(QFileInfo(shared.file(name)).isSymLink());
        QVERIFY(shared.snapshots().isEmpty());
        QVERIFY(!QFileInfo::exists(shared.file(markName)) || name == markName);
    }

    // Anyone who may write in the folder may put something where the partial folder goes: a link to the
    // person's own Documents, say, or a file. The next run with nothing new to copy neither empties nor
    // removes anything through it: it fails before it writes anything, saying what stands there and whose
    // it is, on a drive and on a server alike.
    void somethingAtThePartialFolderStopsTheRun_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("planted");
        for (const QString planted : { "link", "file", "pipe" }) {
            QTest::addRow("a %s, drive", qPrintable(planted)) << false << planted;
            QTest::addRow("a %s, server", qPrintable(planted)) << true << planted;
        }
    }
    void somethingAtThePartialFolderStopsTheRun()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, planted);
        SharedFolder shared(onServer);
        Harness beta(noGoogle, computer("beta"));
        beta.settings([](AppSettings& s) { s.retryAttempts = 0; });
        const BackupJob job = shared.job(beta, "Docs", BackupMode::incremental);
        beta.enqueue(job);
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY2(beta.rows().front().result == RunResult::success, qPrintable(errorOf(beta.rows().front())));
        const QString documents = shared.nas.mkdir("Documents");
        shared.nas.write("Documents/letter.txt", "keep me");
        shared.nas.write("Documents/.rsync-partial-looking/notes.txt", "keep me too");
        const QString place = shared.file(".rsync-partial");
        if (planted == "link")
            QVERIFY(QFile::link(documents, place));
        else if (planted == "file")
            write(place, "the person's own");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0644), 0);
        const QStringList before = filesBelow(documents);
        const QByteArray copied = TempDir::read(shared.file("a.txt"));

        beta.clock.advance(1h); // the newer row comes first
        beta.enqueue(job);
        MV_TRY_COMPARE(beta.recorded, 2);
        const BackupRunRecord row = beta.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        const QString error = errorOf(row);
        const QString expected = QStringLiteral(
            "Marrowvale keeps unfinished copies in “%1”, but %2 stands there. It belongs to %3. "
            "Nothing was written. Remove or rename it, then run the backup again.")
                                     .arg(place,
                                         planted == "link" ? QStringLiteral("a link to “%1”").arg(documents)
                                             : planted == "file" ? QStringLiteral("a file")
                                                                 : QStringLiteral("a named pipe"),
                                         SshServer::user());
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QCOMPARE(filesBelow(documents), before);
        QCOMPARE(TempDir::read(documents + "/letter.txt"), QByteArray("keep me"));
        QCOMPARE(QFileInfo(place).isSymLink(), planted == "link");
        if (planted == "file")
            QCOMPARE(TempDir::read(place), QByteArray("the person's own"));
        QCOMPARE(TempDir::read(shared.file("a.txt")), copied);
    }

    // Runs of this computer cut before rsync could keep their temporaries (a power failure) leave them in
    // their writers' folders. The next good run removes them, on a server too, where only this computer
    // knows that their processes ended; the folder of a writer whose process still runs stays.
    void aCutRunsTemporariesGo_data() { rows_data(); }
    void aCutRunsTemporariesGo()
    {
        QFETCH(bool, onServer);
        SharedFolder shared(onServer);
        const WriterIdentity betaIdentity = computer("beta");
        Harness beta(noGoogle, betaIdentity);
        QStringList ended;
        for (int cut = 0; cut < 2; ++cut) {
            WriterIdentity writer = betaIdentity;
            writer.processID = test::endedProcess();
            QVERIFY(writer.processID > 0);
            ended << shared.file(".rsync-partial/" + PartialFolder::writerFolderName(writer));
        }
        // A writer's process carries the program's name.
        const test::ManyProcesses program(0, 1);
        WriterIdentity running = betaIdentity;
        running.processID = program.ids().first();
        const QString live = shared.file(".rsync-partial/" + PartialFolder::writerFolderName(running));
        for (const QString& folder : ended + QStringList { live }) {
            QVERIFY(QDir().mkpath(folder));
            write(folder + "/.big.bin.Xk3f9a", QByteArray(64 * 1024, 'x'));
        }

        beta.enqueue(shared.job(beta, "Docs", BackupMode::incremental));
        MV_TRY_COMPARE(beta.recorded, 1);
        QVERIFY2(beta.rows().front().result == RunResult::success, qPrintable(errorOf(beta.rows().front())));
        for (const QString& folder : std::as_const(ended))
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        QVERIFY(QFileInfo::exists(live + "/.big.bin.Xk3f9a"));
    }

    // Anyone who may write in the folder may swap the partial folder for a link to a folder of the person's
    // own at any moment: here after the server's command looked at it and before it tidied it (a stand-in
    // for rmdir on the server's PATH holds the command there). The command tidies the partial folder it
    // entered and removes nothing through the link: her files, her sub-folder and her folder named like a
    // writer's all stay.
    void aPartialFolderSwappedOnTheServerReachesNothingElse_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::newRow("incremental") << BackupMode::incremental;
        QTest::newRow("versioned") << BackupMode::versioned;
    }
    void aPartialFolderSwappedOnTheServerReachesNothingElse()
    {
        QFETCH(BackupMode, mode);
        const WriterIdentity betaIdentity = computer("beta");
        const QString own = PartialFolder::writerFolderName(betaIdentity);
        const test::HeldCommand rm(QStringLiteral("rmdir"), own);
        SharedFolder shared(true, rm.folder());
        Harness beta(noGoogle, betaIdentity);
        const QString hers = shared.nas.mkdir("Documents");
        for (const QString name : { "a.txt", "b.txt", "letter.txt", "notes.md", "photo.jpg" })
            shared.nas.write("Documents/" + name, "hers");
        shared.nas.write("Documents/sub/inner.txt", "hers too");
        WriterIdentity earlier = betaIdentity;
        earlier.bootID = "an-earlier-boot";
        shared.nas.write(
            "Documents/" + PartialFolder::writerFolderName(earlier) + "/kept.txt", "hers as well");
        const QStringList before = filesBelow(hers);
        QCOMPARE(before.size(), 7);

        beta.enqueue(shared.job(beta, "Docs", mode));
        MV_TRY_VERIFY(rm.isHeld() || beta.recorded == 1);
        QVERIFY2(rm.isHeld(), qPrintable(errorOf(beta.rows().front())));
        const QString target
            = mode == BackupMode::versioned ? shared.file(shared.snapshots().value(0)) : shared.path();
        const QString place = target + "/.rsync-partial";
        QVERIFY(QDir().rename(place, place + ".aside"));
        QVERIFY(QFile::link(hers, place));
        rm.release();
        MV_TRY_COMPARE(beta.recorded, 1);

        const BackupRunRecord row = beta.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(errorOf(row)));
        QCOMPARE(filesBelow(hers), before);
        QCOMPARE(TempDir::read(hers + "/sub/inner.txt"), QByteArray("hers too"));
        QCOMPARE(TempDir::read(target + "/a.txt"), QByteArray("alpha"));
        QVERIFY(QFileInfo(place).isSymLink());
        QVERIFY(!QFileInfo::exists(place + ".aside/" + own));
    }
};

QTEST_GUILESS_MAIN(tst_SharedFolder)
#include "tst_SharedFolder.moc"

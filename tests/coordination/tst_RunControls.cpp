#include "engine/lease/LeaseFile.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/HangingShare.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/SshServer.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

// The controls a person has over a started run (Pause, Resume), at every step of its life: its checks, the
// wait for its retry or for another writer to leave its folder, the next attempt and its transfer. Real
// rsync, a real sshd and the tests' hanging share.

using namespace mv;
using namespace std::chrono_literals;

using Harness = mv::test::CoordinatorHarness;
using mv::test::SshServer;
using mv::test::stoppedChild;
using mv::test::TempDir;

class tst_RunControls : public QObject {
    Q_OBJECT

public:
    explicit tst_RunControls(bool canMount)
        : m_canMount(canMount)
    {
    }

private:
    bool m_canMount = false;

private Q_SLOTS:
    // Paused while its checks go on (as Pause All does), a run whose attempt is refused in a way that
    // passes by itself (another computer's mark in its folder, a server that does not answer) stays
    // paused while it waits, saying what for, and its retry's transfer starts held. Resume reaches it at
    // either step: resumed as it waits, it shows the wait and its retry runs freely; resumed once held, its
    // transfer goes on. Either way the run finishes and lets go of its folder.
    void aPausedRunThatWaitsToRetryStaysInReach_data()
    {
        QTest::addColumn<bool>("onShare"); // else on an SSH server
        QTest::addColumn<bool>("markRefuses"); // else the server does not answer
        QTest::addColumn<bool>("resumeAsItWaits"); // else once its retry's transfer is held
        QTest::newRow("another computer's mark, on a server") << false << true << false;
        QTest::newRow("another computer's mark, on a server, resumed as it waits") << false << true << true;
        QTest::newRow("a server that does not answer") << false << false << false;
        QTest::newRow("a server that does not answer, resumed as it waits") << false << false << true;
        // Paused while the checks wait on a share that stopped answering as they read the mark.
        QTest::newRow("another computer's mark, on a share that waited") << true << true << false;
    }
    void aPausedRunThatWaitsToRetryStaysInReach()
    {
        QFETCH(bool, onShare);
        QFETCH(bool, markRefuses);
        QFETCH(bool, resumeAsItWaits);
        Harness h;
        h.settings([](AppSettings& s) {
            s.retryAttempts = 2;
            s.retryDelaySeconds = 30;
        });
        std::unique_ptr<SshServer> server;
        std::optional<mv::test::HangingShare> share;
        QString folder; // the destination's folder, as this computer reaches it
        BackupJob job;
        if (onShare) {
            if (!m_canMount)
                QSKIP("mounting needs root");
            const QString root = h.files.mkdir("share-root");
            share.emplace(root, h.files.mkdir("share"));
            if (!share->isMounted())
                QSKIP("FUSE is not available here");
            folder = root + "/backups";
            job = h.addJob("Docs", mv::test::local("share/backups"));
        } else {
            server = std::make_unique<SshServer>();
            folder = h.files.filePath("remote");
            job = h.addJob("Docs", mv::test::ssh(SshServer::user(), server->host(), server->port(), folder));
            job.destinations[0].identityFile = server->identityFile();
            h.store.replaceJob(job);
        }
        const QString mark = folder + u'/' + QLatin1String(LeaseFile::fileName);
        if (markRefuses) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(mark);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(LeaseFile::content(mv::test::computer("laptop"), QStringLiteral("laptop's take"), 1));
        } else {
            server->stop();
        }
        if (share)
            share->hangAfter("open", QLatin1String(LeaseFile::fileName));

        const RunKey key = h.enqueue(job, false, RunTrigger::schedule);
        if (share)
            MV_TRY_VERIFY(share->wasAsked());
        QCOMPARE(h.phase(key), "preparing");
        h.coordinator.pauseAll();
        QCOMPARE(h.phase(key), "paused");
        if (share)
            share->answer();

        const QString waits = markRefuses
            ? QStringLiteral("Backing up from laptop into this folder; this run waits.")
            : QStringLiteral("Retrying in 30s (1/2)");
        MV_TRY_COMPARE(h.message(key), waits);
        QCOMPARE(h.phase(key), "paused");
        if (resumeAsItWaits) {
            h.coordinator.togglePause(key.jobID, key.destinationID);
            QCOMPARE(h.phase(key), "waiting");
            QCOMPARE(h.message(key), waits);
        }

        if (markRefuses)
            QVERIFY(QFile::remove(mark));
        else
            server->resume();
        h.clock.advance(30s);
        if (!resumeAsItWaits) {
            MV_TRY_VERIFY(stoppedChild() > 0);
            QCOMPARE(h.phase(key), "paused");
            QCOMPARE(h.message(key), "Paused");
            h.coordinator.togglePause(key.jobID, key.destinationID);
        }
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(stoppedChild(), 0);
        const BackupRunRecord row = h.rows().front();
        QVERIFY2(row.result == RunResult::success, qPrintable(row.errorSummary.value_or("none")));
        QCOMPARE(TempDir::read(folder + "/a.txt"), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(mark));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads and children see the test's mounts.
    const bool canMount = mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_RunControls test(canMount);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RunControls.moc"

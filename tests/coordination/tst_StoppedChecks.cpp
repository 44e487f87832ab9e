#include "engine/lease/LeaseFile.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/SshServer.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace mv;
using namespace std::chrono_literals;
using Harness = mv::test::CoordinatorHarness;

// Checks a run left behind, on a share that stopped answering or on a server slow to answer: the run ends
// as soon as it may, and what they return to touches nothing.
class tst_StoppedChecks : public QObject {
    Q_OBJECT

public:
    explicit tst_StoppedChecks(bool canMount)
        : m_canMount(canMount)
    {
    }

private:
    bool m_canMount = false;

private Q_SLOTS:
    // A destination share that stops answering under a run's checks, just after they made the run's mark
    // there: a Cancel ends the run at once, the job is free, and the mark goes once the share answers. A run
    // of the job started meanwhile asks the share only after that, and ends as any run.
    void aCancelEndsARunHeldAfterItsMark_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<bool>("runsAgain");
        QTest::addColumn<bool>("pausedFirst");
        QTest::newRow("incremental") << BackupMode::incremental << false << false;
        QTest::newRow("incremental, run again meanwhile") << BackupMode::incremental << true << false;
        // The folder's owner is recorded under the mark: the checks hang while they hold it.
        QTest::newRow("versioned, run again meanwhile") << BackupMode::versioned << true << false;
        // A pause leaves the checks going on: a cancel still finds them waiting on the share.
        QTest::newRow("incremental, paused first") << BackupMode::incremental << false << true;
    }
    void aCancelEndsARunHeldAfterItsMark()
    {
        QFETCH(BackupMode, mode);
        QFETCH(bool, runsAgain);
        QFETCH(bool, pausedFirst);
        Harness h;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), h.files.mkdir("share"));
        const BackupJob job = h.addJob("Shared", test::local("share/backups"), mode);
        const QString mark = h.files.filePath("share-root/backups/") + QLatin1String(LeaseFile::fileName);
        // The mark is in place once the temporary it was written in is gone.
        f.share.hangAfter("unlink", QLatin1String(LeaseFile::fileName) + ".new-");
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());
        QVERIFY(QFileInfo::exists(mark));
        const QByteArray made = test::TempDir::read(mark);

        // The lane's bound passes on the test's clock, a second at a time, until the entry tells it.
        QVERIFY2(QTest::qWaitFor(
                     [&h, &key] {
                         h.clock.advance(1s);
                         return h.message(key) == "The destination is not answering";
                     },
                     int(test::integrationTimeout.count())),
            qPrintable(h.phase(key) + ": " + h.message(key)));
        if (pausedFirst) {
            h.coordinator.pauseAll();
            QCOMPARE(h.phase(key), "paused");
        }
        QSignalSpy finished(&h.coordinator, &BackupCoordinator::runFinished);
        h.coordinator.cancel(key.jobID, key.destinationID);
        QVERIFY2(finished.wait(int(test::integrationTimeout.count())), qPrintable(h.message(key)));
        QCOMPARE(h.phase(key), "cancelled");
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        // The share still hangs: the mark stands until it answers.
        QVERIFY(QFileInfo::exists(mark));

        if (runsAgain) {
            // Admitted, not refused: it waits for the share.
            h.enqueue(job);
            QCOMPARE(h.phase(key), "queued");
            QVERIFY(!h.coordinator.issue());
            const int asked = f.stalls.turns();
            MV_TRY_VERIFY(f.stalls.turns() >= asked + test::turnsWatched);
            QCOMPARE(test::TempDir::read(mark), made);
            QVERIFY(!QFileInfo::exists(h.files.filePath("share-root/backups/a.txt")));
        }
        f.share.answer();
        if (runsAgain) {
            MV_TRY_COMPARE(h.phase(key), "completed");
            QCOMPARE(h.rows().front().result, RunResult::success);
        }
        MV_TRY_VERIFY(!QFileInfo::exists(mark));
    }

    // A cancel or a quit while the server is asked about the run's folder, which is not there yet: once the
    // server answers, it is asked to make nothing.
    void checksLeftOnAServerMakeNothing_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Quit") << true;
    }
    void checksLeftOnAServerMakeNothing()
    {
        QFETCH(bool, quit);
        Harness h;
        const QString gate = h.files.filePath("commands-held");
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        mv::test::SshServer server({}, gate);
        const QString remote = h.files.filePath("remote/backups");
        BackupJob job
            = h.addJob("Docs", test::ssh(mv::test::SshServer::user(), server.host(), server.port(), remote));
        job.destinations[0].identityFile = server.identityFile();
        h.store.replaceJob(job);
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(QFileInfo::exists(gate + ".asked"));

        if (quit) {
            // The server answers while the quit waits for the run.
            QTimer::singleShot(0, [&gate] { QFile::remove(gate); });
            QVERIFY(h.shutDown());
        } else {
            h.coordinator.cancel(key.jobID, key.destinationID);
            QFile::remove(gate);
            MV_TRY_COMPARE(h.phase(key), "cancelled");
        }
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QVERIFY(!QFileInfo::exists(remote));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads see the test's mounts.
    const bool canMount = mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_StoppedChecks test(canMount);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_StoppedChecks.moc"

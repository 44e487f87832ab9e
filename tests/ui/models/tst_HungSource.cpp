#include "engine/lease/LeaseFile.h"
#include "platform/WorkerPool.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "ui/models/editors/JobEditorModel.h"
#include "ui/models/panel/ActiveRunPresentation.h"
#include "ui/models/shared/RunPresentation.h"

#include <QtTest>

#include <chrono>

using namespace mv;
using namespace std::chrono_literals;
using Harness = mv::test::CoordinatorHarness;
using mv::test::ScriptedRsync;

namespace {

// The silences are counted on the test's clock, moved a second at a time until the entry tells `text`.
bool fallsSilent(Harness& h, const RunKey& key, const QString& text)
{
    return QTest::qWaitFor(
        [&] {
            h.clock.advance(1s);
            return h.message(key) == text;
        },
        int(test::integrationTimeout.count()));
}

// A job copying to a folder of this computer from a folder left empty, for the share to be mounted on.
BackupJob sharedJob(Harness& h)
{
    const BackupJob job = h.addJob("Shared", test::local("ssd"));
    QFile::remove(job.source.path + "/a.txt");
    QFile::remove(job.source.path + "/b.txt");
    return job;
}

// What the panel's card and the dashboard's row say of the run.
void verifyShown(const RunProgress& progress, const QString& text)
{
    QCOMPARE(ActiveRunPresentation::detail(progress).text, text);
    QCOMPARE(RunPresentation::metricsParts(progress).last(), text);
}

} // namespace

// A job whose source folder is on a share that stops answering, copied by real rsync to a folder of this
// computer that answers: the run names the source as what it waits on, before its transfer as during it,
// and a cancel or a quit while its checks wait ends it at once, saying that nothing was written. Runs
// started and cancelled again and again hold back no other run.
class tst_HungSource : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    void initTestCase()
    {
        m_canMount = test::enterPrivateMountNamespace();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The source hangs under a transfer that has started, or nothing hangs while the transfer is silent:
    // a folder of this computer that answers is never blamed.
    void aSilentTransferNamesTheSide_data()
    {
        QTest::addColumn<bool>("sourceHangs");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("ending");
        const QString source = "The source folder is not answering";
        QTest::newRow("the source answers again") << true << false << source << "completed";
        QTest::newRow("Cancel while the source is silent")
            << true << true << "Will stop once the source folder answers"
            << "cancelled";
        QTest::newRow("both folders answer")
            << false << false
            << "rsync has reported nothing for 10 seconds; the source and the destination both answer."
            << "completed";
    }
    void aSilentTransferNamesTheSide()
    {
        QFETCH(bool, sourceHangs);
        QFETCH(bool, cancel);
        QFETCH(QString, silent);
        QFETCH(QString, ending);
        Harness h;
        const BackupJob job = sharedJob(h);
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), job.source.path);
        h.files.write("share-root/a.txt", "alpha");
        h.rsync.setBehaviour("ssd", ScriptedRsync::holdUntilReleased());
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "running");
        if (sourceHangs) {
            f.share.hang();
            h.rsync.release("ssd");
            MV_TRY_VERIFY(f.share.wasAsked());
        }

        const QString notAnswering = sourceHangs ? "The source folder is not answering" : silent;
        QVERIFY2(fallsSilent(h, key, notAnswering), qPrintable("the run says: " + h.message(key)));
        if (cancel) {
            h.coordinator.cancel(key.jobID, key.destinationID);
            QCOMPARE(h.phase(key), "cancelling");
        }
        verifyShown(h.progress(key), silent);

        f.share.answer();
        h.rsync.release("ssd");
        MV_TRY_COMPARE(h.phase(key), ending);
        if (ending == "completed")
            QCOMPARE(test::TempDir::read(h.files.filePath("ssd/a.txt")), "alpha");
    }

    // Run Now and Cancel, twenty times, on a job whose source hangs: every run's checks wait on the share,
    // those of the first on a worker and the others without one, so another job's backup still starts and
    // ends, and an editor still answers.
    void runNowAndCancelOnAHungSource()
    {
        Harness h;
        const BackupJob job = sharedJob(h);
        const BackupJob other = h.addJob("Local", test::local("other"));
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), job.source.path);
        h.files.write("share-root/a.txt", "alpha");
        f.share.hang();
        const RunKey key = Harness::key(job);
        for (int round = 1; round <= 20; ++round) {
            h.enqueue(job);
            QVERIFY2(fallsSilent(h, key, "The source folder is not answering"),
                qPrintable(QStringLiteral("round %1: the run says: %2").arg(round).arg(h.message(key))));
            h.coordinator.cancel(key.jobID, key.destinationID);
            MV_TRY_COMPARE(h.phase(key), "cancelled");
        }

        const RunKey otherKey = h.enqueue(other);
        MV_TRY_COMPARE(h.phase(otherKey), "completed");
        QCOMPARE(test::TempDir::read(h.files.filePath("other/a.txt")), "alpha");
        JobEditorModel sheet(JobEditorContext::existing(other));
        const QString picked = h.files.mkdir("picked");
        sheet.setSource(picked);
        MV_TRY_VERIFY(sheet.draft().source.bookmark.has_value());
        QCOMPARE(sheet.draft().source.path, picked);
        MV_TRY_VERIFY(!sheet.sizeLoading());
    }

    // The source hangs before the run: its checks wait on it. The card and the row say so after the same
    // while as for a transfer; the run goes on once the source answers, and Cancel, or Quit and Stop (as
    // the end of the session does), end it at once, its row saying that nothing was written.
    void checksOnAHungSource_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("the source answers again") << "answer";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Quit and Stop") << "quit";
        QTest::newRow("Quit and Stop before the card tells") << "quit early";
    }
    void checksOnAHungSource()
    {
        QFETCH(QString, action);
        Harness h;
        const BackupJob job = sharedJob(h);
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), job.source.path);
        h.files.write("share-root/a.txt", "alpha");
        f.share.hang();
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());
        QCOMPARE(h.phase(key), "preparing");
        QCOMPARE(h.message(key), "Checking folders");

        const QString notAnswering = "The source folder is not answering";
        if (action != "quit early") {
            QVERIFY2(fallsSilent(h, key, notAnswering), qPrintable("the run says: " + h.message(key)));
            QCOMPARE(h.phase(key), "preparing");
            verifyShown(h.progress(key), notAnswering);
        }

        if (action == "answer") {
            f.share.answer();
            MV_TRY_COMPARE(h.phase(key), "completed");
            QCOMPARE(test::TempDir::read(h.files.filePath("ssd/a.txt")), "alpha");
            return;
        }
        const QString nothingWritten = "Cancelled by the user. Nothing was written.";
        if (action == "cancel") {
            h.coordinator.cancel(key.jobID, key.destinationID);
            // Without waiting for the checks, which still wait on the share.
            MV_TRY_COMPARE(h.phase(key), "cancelled");
            QCOMPARE(h.message(key), "Cancelled. Nothing was written.");
        } else {
            // The quit's bound falls due on the clock while it waits: a run it could not end then is left
            // where it stands, its row written cancelled.
            if (action == "quit early")
                QTimer::singleShot(0, [&h] { h.clock.advance(8s); });
            QVERIFY(h.shutDown());
        }
        QVERIFY(!QFileInfo::exists(h.files.filePath("ssd/a.txt")));
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QCOMPARE(h.rows().front().errorSummary, nothingWritten);
        QCOMPARE(h.rowAfterRelaunch().errorSummary, nothingWritten);
        if (action != "cancel") {
            // The checks left behind return once the share answers, after the quit, with the program's loop
            // gone as at its end: they write nothing, so no mark stays for another computer to wait on.
            f.share.answer();
            QVERIFY(WorkerPool::instance().waitForDone(int(test::integrationTimeout.count())));
            QCOMPARE(QDir(h.files.filePath("ssd"))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            return;
        }
        QCOMPARE(h.destination(key).lastError, std::optional(QStringLiteral("Cancelled")));

        // The checks left behind return once the share answers and start nothing: the next run copies at
        // once, finding no mark of this computer's in the folder.
        f.share.answer();
        h.clock.advance(6s); // the finished entry goes
        h.enqueue(job);
        MV_TRY_COMPARE(h.phase(key), "completed");
        QCOMPARE(h.rsync.attempts("ssd"), 1);
        QCOMPARE(test::TempDir::read(h.files.filePath("ssd/a.txt")), "alpha");
        QVERIFY(!QFileInfo::exists(h.files.filePath("ssd/") + LeaseFile::fileName));
    }
};

QTEST_MAIN(tst_HungSource)
#include "tst_HungSource.moc"

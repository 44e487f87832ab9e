#include "coordination/RunWatch.h"
#include "engine/lease/LeaseFile.h"
#include "engine/versions/SnapshotOrder.h"
#include "engine/versions/VersionedStore.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace mv;
using namespace std::chrono_literals;
using Harness = mv::test::CoordinatorHarness;

namespace {

// Where the hang begins: the share stops answering once rsync has copied everything, at the first call of
// that step.
const QString atTidying = "tidying";
const QString atConfirming = "confirming";
const QString atFinishing = "finishing";
const QString atPruning = "pruning";
const QString atRecording = "recording"; // within the finishing, once it read the record of versions
const QString atReleasing = "releasing"; // the mark, once every step after the transfer is done

const QString leftUnfinished = "^Cancelled by the user after every file was copied, before the snapshot was "
                               "marked complete\\. The unfinished snapshot stays, as no version, until the "
                               "next backup removes it; the earlier snapshots are unchanged\\.$";
const QString keptFinished = "^Cancelled by the user after every file was copied\\. The new snapshot is "
                             "complete and kept as a version; old snapshots beyond those to keep that are "
                             "still there go with the next backup\\.$";

// The stand-in's lines after the real rsync, which make the share stop answering at `step`: at once, or
// once the call that ends the step before it returned (the hanging share's trigger).
QString hangAt(const QString& step, const QString& gate)
{
    QString trigger;
    if (step == atConfirming) // the confirmation asks the share's volume, which only it does after rsync
        trigger = "printf 'statfs backups' > '" + gate + ".after'";
    else if (step == atFinishing) // the finishing looks at the snapshot's note first
        trigger = "printf 'getattr %s' '" + QLatin1String(VersionedStore::unfinishedNotePrefix) + "' > '"
            + gate + ".after'";
    else if (step == atRecording)
        trigger = "printf 'open %s' '" + QLatin1String(SnapshotOrder::recordFileName) + "' > '" + gate
            + ".after'";
    else if (step == atReleasing) // the release reads the mark first
        trigger = "printf 'open %s' '" + QLatin1String(LeaseFile::fileName) + "' > '" + gate + ".after'";
    else if (step == atPruning) // the finishing ends removing the note
        trigger = "printf 'unlink %s' '" + QLatin1String(VersionedStore::unfinishedNotePrefix) + "' > '"
            + gate + ".after'";
    else
        trigger = ": > '" + gate + "'";
    return "/usr/bin/rsync \"$@\" 8<&-\ncopied=$?\n" + trigger + "\nexit $copied";
}

} // namespace

// The steps that follow rsync's last call on a destination share (tidying the partial folder, confirming the
// destination, finishing the versioned snapshot, pruning the old ones) when the share stops answering there:
// the entry names it, a cancel ends the run at once and a quit in the shutdown's time, each ending saying
// what the copy came to and what it left; the steps go on by themselves and touch nothing once the share
// answers.
class tst_StepsAfterTransfer : public QObject {
    Q_OBJECT

public:
    explicit tst_StepsAfterTransfer(bool canMount)
        : m_canMount(canMount)
    {
    }

private:
    bool m_canMount = false;

    // A versioned job into the share, keeping one snapshot, of which an earlier run made one.
    static BackupJob versionedJob(Harness& h)
    {
        BackupJob job = h.addJob("Shared", test::local("share/backups"), BackupMode::versioned);
        job.destinations[0].retention = 1;
        h.store.replaceJob(job);
        const RunKey key = h.enqueue(job);
        if (!QTest::qWaitFor(
                [&] { return h.phase(key) == "completed"; }, int(test::integrationTimeout.count())))
            qWarning("the earlier run did not complete: %s", qPrintable(h.message(key)));
        // A minute later, changed since, so the next run's row comes first and it copies both files rather
        // than linking them to that snapshot's.
        h.clock.advance(1min);
        h.files.write("sources/Shared/a.txt", "alpha, changed");
        h.files.write("sources/Shared/b.txt", "beta, changed");
        return job;
    }

    // Waits until what the run left on the lane has returned, and the main thread has turned meanwhile.
    static void waitForTheLane(Harness& h, test::HungShareFixture& f)
    {
        QFuture<VolumeAnswer<bool>> probe = h.lane.run(
            { h.files.filePath("share/backups") }, [] { return true; }, VolumeLane::WhenSilent::wait);
        MV_TRY_VERIFY(probe.isFinished());
        const int turned = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= turned + test::turnsWatched);
    }

    // Quits as the program does, the shutdown's bound passing on the test's clock (before the lane's): false
    // when the shutdown did not end.
    static bool quitOnTheClock(Harness& h)
    {
        bool done = false;
        [](BackupCoordinator& coordinator, bool& done) -> QCoro::Task<> {
            auto stopping = coordinator.shutdown();
            co_await stopping;
            done = true;
        }(h.coordinator, done);
        return QTest::qWaitFor(
            [&] {
                if (!done)
                    h.clock.advance(1s);
                return done;
            },
            int(test::integrationTimeout.count()));
    }

private Q_SLOTS:
    void aCancelEndsTheRunAtOnce_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("summary"); // a pattern
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("finished"); // the new snapshot is a version
        QTest::newRow("tidying") << atTidying << leftUnfinished
                                 << "Cancelled. The next backup removes the unfinished snapshot." << false;
        QTest::newRow("confirming") << atConfirming << leftUnfinished
                                    << "Cancelled. The next backup removes the unfinished snapshot." << false;
        QTest::newRow("finishing") << atFinishing << leftUnfinished
                                   << "Cancelled. The next backup removes the unfinished snapshot." << false;
        QTest::newRow("finishing, the record read")
            << atRecording << leftUnfinished << "Cancelled. The next backup removes the unfinished snapshot."
            << false;
        QTest::newRow("pruning") << atPruning << keptFinished << "Cancelled. The new snapshot is complete."
                                 << true;
    }
    void aCancelEndsTheRunAtOnce()
    {
        QFETCH(QString, step);
        QFETCH(QString, summary);
        QFETCH(QString, message);
        QFETCH(bool, finished);
        Harness h;
        const QString root = h.files.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, h.files.mkdir("share"));
        const BackupJob job = versionedJob(h);
        const QString backups = root + "/backups";
        const QStringList before = VersionedStore::snapshots(backups);
        QCOMPARE(before.size(), 1);
        h.rsync.setBehaviour("backups", hangAt(step, root + ".hanging"));
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());

        // The lane's bound passes on the test's clock, a second at a time, until the entry tells it.
        QVERIFY2(QTest::qWaitFor(
                     [&h, &key] {
                         h.clock.advance(1s);
                         return h.message(key) == "The destination is not answering";
                     },
                     int(test::integrationTimeout.count())),
            qPrintable(h.phase(key) + ": " + h.message(key)));
        QSignalSpy ended(&h.coordinator, &BackupCoordinator::runFinished);
        h.coordinator.cancel(key.jobID, key.destinationID);
        QVERIFY2(ended.wait(int(test::integrationTimeout.count())), qPrintable(h.message(key)));
        QCOMPARE(h.phase(key), "cancelled");
        QCOMPARE(h.message(key), message);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::cancelled);
        QCOMPARE(row.filesCopied, 2);
        const QString said = row.errorSummary.value_or(QString());
        QVERIFY2(QRegularExpression(summary).match(said).hasMatch(), qPrintable(said));

        // What the steps left is there, and stays so once the share answers: the snapshot is finished only
        // where the ending says so, and nothing is pruned after the ending.
        const QStringList made = QDir(backups).entryList({ "20*" }, QDir::Dirs);
        QCOMPARE(made.size(), 2);
        f.share.answer();
        waitForTheLane(h, f);
        const QStringList versions = VersionedStore::snapshots(backups);
        QCOMPARE(versions.size(), finished ? 2 : 1);
        QVERIFY(versions.contains(before.first()));
        for (const QString& snapshot : made)
            QCOMPARE(QDir(backups + '/' + snapshot).entryList(QDir::Files).size(), 2);
    }

    // A quit while the steps wait, before the lane found the share not answering: the run stops at the
    // shutdown's bound, and its row counts the files that arrived and says what the steps left.
    void aQuitsRowSaysWhatIsThere_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("summary"); // a pattern
        QTest::addColumn<int>("versions"); // once the share answered
        // The transfer's own tidy of its partial folder: what arrived is known before it.
        QTest::newRow("tidying") << atTidying << leftUnfinished << 1;
        QTest::newRow("confirming") << atConfirming << leftUnfinished << 1;
        QTest::newRow("finishing") << atFinishing << leftUnfinished << 1;
        QTest::newRow("pruning") << atPruning << keptFinished << 2;
        QTest::newRow("releasing the mark") << atReleasing << keptFinished << 1;
    }
    void aQuitsRowSaysWhatIsThere()
    {
        QFETCH(QString, step);
        QFETCH(QString, summary);
        QFETCH(int, versions);
        Harness h;
        const QString root = h.files.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, h.files.mkdir("share"));
        const BackupJob job = versionedJob(h);
        QCOMPARE(VersionedStore::snapshots(root + "/backups").size(), 1);
        h.rsync.setBehaviour("backups", hangAt(step, root + ".hanging"));
        h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());

        QVERIFY(quitOnTheClock(h));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::cancelled);
        const QString said = row.errorSummary.value_or(QString());
        QVERIFY2(QRegularExpression(summary).match(said).hasMatch(), qPrintable(said));
        QCOMPARE(row.filesCopied, 2);

        f.share.answer();
        waitForTheLane(h, f);
        QCOMPARE(VersionedStore::snapshots(root + "/backups").size(), versions);
    }

    // The same quit in a run that keeps no versions: what arrived is counted and said to be kept.
    void aQuitDuringTheTransfersTidyCountsWhatArrived()
    {
        Harness h;
        const QString root = h.files.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, h.files.mkdir("share"));
        const BackupJob job = h.addJob("Shared", test::local("share/backups"));
        h.rsync.setBehaviour("backups", hangAt(atTidying, root + ".hanging"));
        h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());

        QVERIFY(quitOnTheClock(h));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::cancelled);
        QCOMPARE(row.filesCopied, 2);
        QCOMPARE(row.errorSummary,
            "Cancelled by the user after every file was copied. The files copied were kept.");
        f.share.answer();
        waitForTheLane(h, f);
    }

    // What follows the copy, on a share that stops answering and answers again: after a pause the entry shows
    // the run going on, never its checks, and it names the share only while the share does not answer.
    void theEntryShowsTheStepsAsTheyStand_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("confirming") << atConfirming;
        QTest::newRow("finishing") << atFinishing;
        QTest::newRow("pruning") << atPruning;
    }
    void theEntryShowsTheStepsAsTheyStand()
    {
        QFETCH(QString, step);
        Harness h;
        const QString root = h.files.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, h.files.mkdir("share"));
        const BackupJob job = versionedJob(h);
        h.rsync.setBehaviour("backups", hangAt(step, root + ".hanging"));
        const RunKey key = h.enqueue(job);
        MV_TRY_VERIFY(f.share.wasAsked());

        h.coordinator.pause(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "paused");
        QCOMPARE(h.message(key), "Paused");
        h.coordinator.resume(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "running");
        QCOMPARE(h.message(key), QString());

        const QString notAnswering = RunWatch::notAnsweringText(RunWatch::Side::destination);
        QVERIFY2(QTest::qWaitFor(
                     [&h, &key, &notAnswering] {
                         h.clock.advance(1s);
                         return h.message(key) == notAnswering;
                     },
                     int(test::integrationTimeout.count())),
            qPrintable(h.phase(key) + ": " + h.message(key)));
        QCOMPARE(h.phase(key), "running");
        // Every entry the views are shown once the share answers.
        QStringList stale;
        QObject::connect(
            &h.coordinator, &BackupCoordinator::runChanged, &h.coordinator, [&](const RunKey& at) {
                const RunProgress shown = h.progress(at);
                if (shown.message == notAnswering && !shown.notAnswering)
                    stale << h.phase(at);
            });
        f.share.answer();
        MV_TRY_VERIFY(h.phase(key) == "completed");
        QVERIFY2(stale.isEmpty(), qPrintable("named after it answered, while " + stale.join(", ")));
        QCOMPARE(h.rows().front().result, RunResult::success);
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the runs' worker threads see the test's mounts.
    const bool canMount = mv::test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_StepsAfterTransfer test(canMount);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_StepsAfterTransfer.moc"

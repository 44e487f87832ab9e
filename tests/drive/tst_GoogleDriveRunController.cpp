/*
 * Tests GoogleDriveRunController's pause, resume and cancel logic and its paused wait. A table of
 * operation sequences drives a controller holding RecordingTask transfers. Each row compares the
 * answer of each call, the calls the transfers received together with the flags they saw at that
 * moment, the final flags and the number of stateChanged signals. Two more tests run
 * waitWhilePaused on a ManualClock to show the wait polls while paused and ends as soon as the
 * pause does, without waiting for the next poll.
 */
#include "drive/GoogleDriveRunController.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"

#include <QtTest>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// A transfer that writes down each call and the controller's flags as it saw them: the controller holds
// no lock while it calls, so reading them from here must not hang.
class RecordingTask final : public TransferTask {
public:
    // Keeps references to the shared call list and to the controller, so both must outlive the
    // task; the test's locals do.
    RecordingTask(QString name, QStringList& calls, const GoogleDriveRunController& controller)
        : m_name(std::move(name))
        , m_calls(calls)
        , m_controller(controller)
    {
    }
    void suspend() override { record(QStringLiteral("suspend")); }
    void resume() override { record(QStringLiteral("resume")); }
    void cancel() override { record(QStringLiteral("cancel")); }

private:
    void record(const QString& call)
    {
        // Each entry reads name.call, then " paused" and/or " cancelled" as the controller
        // reported them during the call. Example: "t1.resume cancelled" shows cancel had already
        // set the cancelled flag and cleared paused before resuming the task.
        m_calls << QStringLiteral("%1.%2%3%4")
                       .arg(m_name, call, m_controller.paused() ? QStringLiteral(" paused") : QString(),
                           m_controller.cancelled() ? QStringLiteral(" cancelled") : QString());
    }

    QString m_name;
    QStringList& m_calls;
    const GoogleDriveRunController& m_controller;
};

// Sets `done` only after `task` has finished, so a test can watch a wait end without awaiting it;
// `done` must outlive the coroutine.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool& done)
{
    co_await task;
    done = true;
}

} // namespace

class tst_GoogleDriveRunController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stateTable_data()
    {
        // Operations: pause, resume, cancel, and "task" to register a new transfer (t1, t2, ...), "kept" for
        // one its upload keeps alive.
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QList<bool>>("answers"); // of pause, resume and cancel, in order
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("pause without a task")
            << QStringList { "pause" } << QList<bool> { true } << QStringList() << true << false;
        QTest::newRow("double pause")
            << QStringList { "task", "pause", "pause" } << QList<bool> { true, true }
            << QStringList { "t1.suspend paused", "t1.suspend paused" } << true << false;
        QTest::newRow("pause and resume")
            << QStringList { "task", "pause", "resume" } << QList<bool> { true, true }
            << QStringList { "t1.suspend paused", "t1.resume" } << false << false;
        QTest::newRow("resume while running") << QStringList { "task", "resume" } << QList<bool> { true }
                                              << QStringList { "t1.resume" } << false << false;
        QTest::newRow("cancel while running") << QStringList { "task", "cancel" } << QList<bool> { true }
                                              << QStringList { "t1.cancel cancelled" } << false << true;
        // Cancelling a paused transfer resumes it and then cancels it, and both calls already see
        // the cancelled state with the pause cleared.
        QTest::newRow("cancel while paused resumes the task first")
            << QStringList { "task", "pause", "cancel" } << QList<bool> { true, true }
            << QStringList { "t1.suspend paused", "t1.resume cancelled", "t1.cancel cancelled" } << false
            << true;
        QTest::newRow("cancel without a task")
            << QStringList { "cancel" } << QList<bool> { true } << QStringList() << false << true;
        // A second cancel answers false and reaches no task; only calls answering true change
        // anything.
        QTest::newRow("second cancel")
            << QStringList { "task", "cancel", "cancel" } << QList<bool> { true, false }
            << QStringList { "t1.cancel cancelled" } << false << true;
        QTest::newRow("calls after cancel do nothing")
            << QStringList { "task", "cancel", "pause", "resume" } << QList<bool> { true, false, false }
            << QStringList { "t1.cancel cancelled" } << false << true;
        QTest::newRow("a task registered after cancel is cancelled")
            << QStringList { "cancel", "task" } << QList<bool> { true }
            << QStringList { "t1.cancel cancelled" } << false << true;
        QTest::newRow("a task registered while paused is suspended")
            << QStringList { "pause", "task" } << QList<bool> { true } << QStringList { "t1.suspend paused" }
            << true << false;
        // t1 is not kept alive by the test, so after t2 is registered only t2 hears the pause and
        // the cancel.
        QTest::newRow("only the last task is acted on")
            << QStringList { "task", "pause", "task", "cancel" } << QList<bool> { true, true }
            << QStringList { "t1.suspend paused", "t2.suspend paused", "t2.resume cancelled",
                   "t2.cancel cancelled" }
            << false << true;
        // t1 is held in `kept`, so after t2 is registered the cancel still reaches both, in the
        // order they were registered.
        QTest::newRow("every transfer still kept is acted on")
            << QStringList { "kept", "task", "pause", "cancel" } << QList<bool> { true, true }
            << QStringList { "t1.suspend paused", "t2.suspend paused", "t1.resume cancelled",
                   "t1.cancel cancelled", "t2.resume cancelled", "t2.cancel cancelled" }
            << false << true;
    }

    void stateTable()
    {
        QFETCH(QStringList, operations);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, calls);
        QFETCH(bool, paused);
        QFETCH(bool, cancelled);
        GoogleDriveRunController controller;
        QSignalSpy changes(&controller, &GoogleDriveRunController::stateChanged);
        QStringList recorded;
        QList<bool> given;
        int tasks = 0;
        // Holds the tasks marked "kept" so they outlive the loop's local shared_ptr; nothing here
        // holds the others once the loop moves on.
        QList<std::shared_ptr<TransferTask>> kept;
        for (const QString& operation : operations) {
            if (operation == "task" || operation == "kept") {
                // Names count up across both kinds, t1, t2 and so on, in registration order.
                const auto task = std::make_shared<RecordingTask>(
                    QStringLiteral("t%1").arg(++tasks), recorded, controller);
                if (operation == "kept")
                    kept << task;
                controller.setCurrentTask(task);
            } else if (operation == "pause")
                given << controller.pause();
            else if (operation == "resume")
                given << controller.resume();
            else
                given << controller.cancel();
        }
        QCOMPARE(given, answers);
        QCOMPARE(recorded, calls);
        QCOMPARE(controller.paused(), paused);
        QCOMPARE(controller.cancelled(), cancelled);
        // One stateChanged signal per call that answered true: "second cancel" answers true then
        // false and must emit once.
        QCOMPARE(changes.size(), answers.count(true));
    }

    void pausedWaitEndsAtOnce_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("resume") << "resume";
        QTest::newRow("cancel") << "cancel";
    }

    void pausedWaitEndsAtOnce()
    {
        QFETCH(QString, ending);
        test::ManualClock clock;
        GoogleDriveRunController controller;
        QVERIFY(controller.pause());
        bool done = false;
        // Held in a named variable so the coroutine lives until the end of the test.
        QCoro::Task<> waiting = markWhenDone(controller.waitWhilePaused(clock), done);
        // The manual clock never moves on its own, so each poll runs only when advanced; three
        // polls with the pause still on must leave the wait pending, with one alarm set for the
        // next poll.
        for (int step = 0; step < 3; ++step) {
            clock.advance(GoogleDriveRunController::pausePoll);
            QCoreApplication::processEvents();
            QVERIFY(!done);
            QCOMPARE(clock.pendingAlarms(), 1); // looking again every 150 ms
        }
        // Ending the pause without advancing the clock shows the wait reacts to the state change
        // itself rather than to its next poll.
        QVERIFY(ending == "resume" ? controller.resume() : controller.cancel());
        MV_TRY_VERIFY(done); // without the clock moving
    }

    void aWaitWithoutPauseEndsAtOnce()
    {
        test::ManualClock clock;
        GoogleDriveRunController controller;
        bool done = false;
        // With no pause the wait finishes and no alarm is ever set.
        QCoro::Task<> waiting = markWhenDone(controller.waitWhilePaused(clock), done);
        MV_TRY_VERIFY(done);
        QCOMPARE(clock.pendingAlarms(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_GoogleDriveRunController)
#include "tst_GoogleDriveRunController.moc"

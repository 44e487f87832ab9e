#include "platform/WhenFinished.h"
#include "platform/WorkerPool.h"
#include "support/IntegrationTimeout.h"

#include <QPromise>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace mv;

class tst_WorkerPool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void viewWorkRunsOnAWorkerOnlyWhileItsViewIsThere_data()
    {
        QTest::addColumn<bool>("viewStays");
        QTest::newRow("the view stays") << true;
        QTest::newRow("the view goes before the answer") << false;
    }

    void viewWorkRunsOnAWorkerOnlyWhileItsViewIsThere()
    {
        QFETCH(bool, viewStays);
        auto view = std::make_unique<QObject>();
        QPromise<int> answer;
        answer.start();
        std::atomic<bool> worked = false;
        std::atomic<QThread*> workedOn = nullptr;
        int received = 0;
        thenOnWorker(
            answer.future(), view.get(),
            [&](int value) {
                worked = true;
                workedOn = QThread::currentThread();
                return value * 2;
            },
            [&](QFuture<int> doubled) { received = doubled.result(); });
        if (!viewStays)
            view.reset();
        answer.addResult(21);
        answer.finish();

        if (viewStays) {
            MV_TRY_COMPARE(received, 42);
            QVERIFY(workedOn != QThread::currentThread());
        } else {
            QVERIFY(WorkerPool::instance().waitForDone(int(test::integrationTimeout.count())));
            QCoreApplication::processEvents();
            QVERIFY(!worked);
            QCOMPARE(received, 0);
        }
    }

    // An answer that comes from a worker just as the main thread waits for it reaches its receiver once.
    // Qt 6.4's continuations ran twice in that race, the second time on a promise already used, and crashed.
    void anAnswerThatComesAsItIsAwaitedIsReceivedOnce()
    {
        constexpr int answers = 20'000;
        QObject view;
        int received = 0;
        for (int i = 0; i < answers; ++i)
            whenFinished(
                WorkerPool::run([i] { return i; }), &view, [&received](QFuture<int>) { ++received; });
        MV_TRY_COMPARE(received, answers);
        QCoreApplication::processEvents();
        QCOMPARE(received, answers);
    }

    // Last: the pool stays closed for the rest of the process, as it does once the program quits. The end
    // drops what waits, waits for what runs (and for what that hands on), and refuses a view's work after;
    // work handed to run() after it still runs and answers.
    void theEndDropsWhatWaitsAndWaitsForWhatRuns()
    {
        QThreadPool& pool = WorkerPool::instance();
        pool.setMaxThreadCount(1);
        std::atomic<bool> waitingRan = false;
        std::atomic<bool> handedOnRan = false;
        QSemaphore running;
        pool.start([&] {
            running.release();
            while (!WorkerPool::isClosed())
                std::this_thread::yield();
            pool.start([&] { handedOnRan = true; });
        });
        QVERIFY(running.tryAcquire(1, int(test::integrationTimeout.count())));
        pool.start([&] { waitingRan = true; });
        {
            const WorkerPool::Lifetime lifetime;
        }
        QVERIFY(!waitingRan);
        QVERIFY(handedOnRan);

        QObject view;
        QPromise<int> answer;
        answer.start();
        std::atomic<bool> worked = false;
        thenOnWorker(
            answer.future(), &view,
            [&](int value) {
                worked = true;
                return value;
            },
            [](QFuture<int>) {});
        answer.addResult(1);
        answer.finish();
        QVERIFY(pool.waitForDone(int(test::integrationTimeout.count())));
        QVERIFY(!worked);

        QFuture<int> handedAfter = WorkerPool::run([] { return 7; });
        QCOMPARE(handedAfter.result(), 7);
    }
};

QTEST_GUILESS_MAIN(tst_WorkerPool)
#include "tst_WorkerPool.moc"

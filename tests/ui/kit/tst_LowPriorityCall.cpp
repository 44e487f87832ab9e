#include "support/ui/UiTestMain.h"
#include "ui/kit/LowPriorityCall.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace mv;

class tst_LowPriorityCall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A later step waits behind whatever is asked meanwhile, also what is asked after it was posted; two
    // steps keep their order.
    void runsAfterEverythingWaiting()
    {
        QObject context;
        QStringList happened;
        LowPriorityCall::post(&context, [&] { happened << "step 1"; });
        QMetaObject::invokeMethod(
            &context, [&] { happened << "question 1"; }, Qt::QueuedConnection);
        LowPriorityCall::post(&context, [&] {
            happened << "step 2";
            QMetaObject::invokeMethod(
                &context, [&] { happened << "question 3"; }, Qt::QueuedConnection);
            LowPriorityCall::post(&context, [&] { happened << "step 3"; });
        });
        QMetaObject::invokeMethod(
            &context, [&] { happened << "question 2"; }, Qt::QueuedConnection);
        QTRY_COMPARE(happened.size(), 6);
        QCOMPARE(happened,
            QStringList({ "question 1", "question 2", "step 1", "step 2", "question 3", "step 3" }));
    }

    // A step of a view that is gone never runs; a step may delete its own view.
    void followsItsContext()
    {
        bool ran = false;
        auto* gone = new QObject;
        LowPriorityCall::post(gone, [&] { ran = true; });
        delete gone;

        auto* closing = new QObject;
        const QPointer<QObject> watched(closing);
        LowPriorityCall::post(closing, [closing] { delete closing; });
        QTRY_VERIFY(!watched);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    // A step with a pause runs no sooner, and not at all when its view goes during the pause.
    void waitsOutItsPause()
    {
        constexpr std::chrono::milliseconds pause(40);
        QObject context;
        QElapsedTimer waited;
        waited.start();
        qint64 ranAfter = -1;
        LowPriorityCall::post(
            &context, [&] { ranAfter = waited.elapsed(); }, pause);
        bool goneRan = false;
        auto* gone = new QObject;
        LowPriorityCall::post(
            gone, [&] { goneRan = true; }, pause);
        delete gone;
        QTRY_VERIFY(ranAfter >= 0);
        QVERIFY2(ranAfter >= pause.count(), qPrintable(QString::number(ranAfter)));
        QCoreApplication::processEvents();
        QVERIFY(!goneRan);
    }
};

MV_UI_TEST_MAIN(tst_LowPriorityCall)
#include "tst_LowPriorityCall.moc"

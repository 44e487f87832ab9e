#include "support/ui/UiTestMain.h"
#include "ui/kit/FrameClock.h"
#include "ui/kit/FrameRefresh.h"

#include <memory>

using namespace mv;

class tst_FrameClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A view that follows figures changing faster than a frame refreshes once a frame, and every refresh of
    // a frame runs before the pulses repaint, so all of it is painted in one pass.
    void requestsOfAFrameAreOneRefreshEachBeforeThePulses()
    {
        QStringList happened;
        FrameRefresh row([&] { happened << "row"; });
        FrameRefresh card([&] { happened << "card"; });
        QSignalSpy frames(FrameClock::instance(), &FrameClock::frame);
        connect(FrameClock::instance(), &FrameClock::frame, this, [&] { happened << "pulses"; });

        for (int figure = 0; figure < 5; ++figure)
            row.request();
        card.request();
        QVERIFY(row.isPending() && card.isPending());
        QVERIFY(happened.isEmpty());
        QVERIFY(frames.wait());
        QCOMPARE(happened, QStringList({ "row", "card", "pulses" }));
        QVERIFY(!row.isPending() && !card.isPending());

        happened.clear();
        row.request();
        QVERIFY(frames.wait());
        QCOMPARE(happened, QStringList({ "row", "pulses" }));
        disconnect(FrameClock::instance(), &FrameClock::frame, this, nullptr);
    }

    // A view gone before its frame is not refreshed, also when an earlier refresh of the same frame deleted
    // it (a card that drops the row of an ended run).
    void aRefreshOfAViewThatIsGoneNeverRuns()
    {
        int ran = 0;
        auto dropped = std::make_unique<FrameRefresh>([&] { ++ran; });
        auto later = std::make_unique<FrameRefresh>([&] { ++ran; });
        FrameRefresh card([&] { later.reset(); });
        dropped->request();
        dropped.reset();
        card.request();
        later->request();
        QSignalSpy frames(FrameClock::instance(), &FrameClock::frame);
        QVERIFY(frames.wait());
        QCOMPARE(ran, 0);
        QVERIFY(!later);
    }
};

MV_UI_TEST_MAIN(tst_FrameClock)
#include "tst_FrameClock.moc"

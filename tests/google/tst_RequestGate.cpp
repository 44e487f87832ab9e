#include "google/RequestGate.h"

#include "support/IntegrationTimeout.h"

#include <QtTest>

#include <array>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

using Held = std::optional<RequestGate::Turn>;
using Answers = std::vector<std::chrono::milliseconds>;

// A request that takes its turn at `gate` and keeps it in `held` until the test ends it.
QCoro::Task<> request(RequestGate& gate, Held& held)
{
    auto entering = gate.enter();
    held.emplace(co_await entering);
}

// One request out at a time, each answered after its time on `now`.
void answer(RequestGate& gate, RequestGate::Instant& now, const Answers& answers)
{
    for (const std::chrono::milliseconds took : answers) {
        Held held;
        auto asking = request(gate, held);
        QVERIFY(held);
        now += took;
        held.reset();
    }
}

// A gate that has heard one quick answer from its server.
void hearQuickly(RequestGate& gate)
{
    Held held;
    auto asking = request(gate, held);
    QVERIFY(held);
    held.reset();
}

} // namespace

Q_DECLARE_METATYPE(Answers)

class tst_RequestGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Against a server that answers within the patience, one request is out at a time: the next goes the
    // moment the one before ends, in the order they came.
    void requestsGoOneAfterAnotherWhileAnswersAreQuick()
    {
        RequestGate gate(1h, 1h);
        hearQuickly(gate);
        std::array<Held, 3> held;
        auto first = request(gate, held[0]);
        auto second = request(gate, held[1]);
        auto third = request(gate, held[2]);
        QVERIFY(held[0]);
        QVERIFY(!held[1]);
        QVERIFY(!held[2]);

        held[0].reset();
        QVERIFY(held[1]);
        QVERIFY(!held[2]);
        held[1].reset();
        QVERIFY(held[2]);
        held[2].reset();

        Held later;
        auto fourth = request(gate, later);
        QVERIFY(later); // none out: it goes at once
    }

    // A request out longer than the patience (a slow link) no longer holds the others back: the one
    // waiting goes beside it, and the next ones at once.
    void requestsGoBesideOneOutLongerThanThePatience()
    {
        RequestGate gate(1h, 1ms);
        hearQuickly(gate);
        std::array<Held, 3> held;
        auto slow = request(gate, held[0]);
        auto waiting = request(gate, held[1]);
        MV_TRY_VERIFY(held[1]);
        QVERIFY(held[0]);
        auto next = request(gate, held[2]);
        QVERIFY(held[2]);
        for (Held& turn : held)
            turn.reset();
    }

    // The quickest of the server's last answers decides: requests wait their turn only after a quick one
    // among them, and otherwise go out together, however long the patience.
    void theLastAnswersDecideWhetherRequestsWait_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("oneAtATime");
        const std::chrono::milliseconds slow = RequestGate::defaultQuick;
        const std::chrono::milliseconds quick = slow - 1ms;
        const Answers slowOnes(RequestGate::answersHeard, slow);
        Answers quickLast = slowOnes;
        quickLast.back() = quick;
        Answers quickHeard(slowOnes.begin() + 1, slowOnes.end());
        quickHeard.insert(quickHeard.begin(), quick);
        Answers quickForgotten = slowOnes;
        quickForgotten.insert(quickForgotten.begin(), quick);
        Answers turningSlow = slowOnes;
        turningSlow.insert(turningSlow.begin(), { quick, 0ms });

        QTest::newRow("none heard yet") << Answers {} << false;
        QTest::newRow("a quick one") << Answers { quick } << true;
        QTest::newRow("one no quicker than quick") << Answers { slow } << false;
        QTest::newRow("slow ones, then a quick one") << quickLast << true;
        QTest::newRow("a quick one, then slow ones") << quickHeard << true;
        QTest::newRow("a quick one, then a window of slow ones") << quickForgotten << false;
        QTest::newRow("quick ones turning slow") << turningSlow << false;
    }

    void theLastAnswersDecideWhetherRequestsWait()
    {
        QFETCH(Answers, answers);
        QFETCH(bool, oneAtATime);
        RequestGate::Instant now;
        RequestGate gate(RequestGate::defaultQuick, 1h, [&now] { return now; });
        answer(gate, now, answers);

        std::array<Held, 3> held;
        auto first = request(gate, held[0]);
        auto second = request(gate, held[1]);
        auto third = request(gate, held[2]);
        QVERIFY(held[0]);
        QCOMPARE(!held[1], oneAtATime);
        QCOMPARE(!held[2], oneAtATime);
        held[0].reset();
        QVERIFY(held[1]);
        QCOMPARE(!held[2], oneAtATime);
        held[1].reset();
        QVERIFY(held[2]);
        held[2].reset();
    }
};

QTEST_GUILESS_MAIN(tst_RequestGate)
#include "tst_RequestGate.moc"

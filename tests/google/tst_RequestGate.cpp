#include "google/RequestGate.h"

#include "support/IntegrationTimeout.h"

#include <QtTest>

#include <array>
#include <optional>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

using Held = std::optional<RequestGate::Turn>;

// A request that takes its turn at `gate` and keeps it in `held` until the test ends it.
QCoro::Task<> request(RequestGate& gate, Held& held)
{
    auto entering = gate.enter();
    held.emplace(co_await entering);
}

} // namespace

class tst_RequestGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Against a server that answers within the patience, one request is out at a time: the next goes the
    // moment the one before ends, in the order they came.
    void requestsGoOneAfterAnotherWhileAnswersAreQuick()
    {
        RequestGate gate(1h);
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
        RequestGate gate(1ms);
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
};

QTEST_GUILESS_MAIN(tst_RequestGate)
#include "tst_RequestGate.moc"

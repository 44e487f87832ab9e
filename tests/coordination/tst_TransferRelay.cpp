#include "coordination/TransferRelay.h"
#include "support/IntegrationTimeout.h"

#include <QtTest>

#include <thread>

using namespace mv;

namespace {

TransferProgress figures(qint64 bytes)
{
    TransferProgress progress;
    progress.bytesTransferred = bytes;
    return progress;
}

// What reached the main thread, in the order it came.
struct Received {
    int deliveries = 0;
    bool started = false;
    qint64 bytes = -1;
    QString name;

    void take(const TransferRelay::News& news)
    {
        ++deliveries;
        started = started || news.started;
        if (news.sample)
            bytes = news.sample->bytesTransferred;
        if (news.name)
            name = *news.name;
    }
};

} // namespace

class tst_TransferRelay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // rsync's reader writes far faster than anybody reads: the main thread takes only the latest, and the
    // last figures and name of a burst always reach it, also when it comes back for them while the reader
    // is still writing.
    void theLatestNewsOfEachBurstReachesTheMainThread()
    {
        QObject receiver;
        Received received;
        const auto relay
            = TransferRelay::create(&receiver, [&](const TransferRelay::News& news) { received.take(news); });
        constexpr qint64 perBurst = 20'000;
        constexpr int bursts = 3;
        for (int burst = 1; burst <= bursts; ++burst) {
            const qint64 last = burst * perBurst;
            // A jthread joins when a failed check returns early, so the test reports instead of terminating.
            std::jthread reader([&relay, last] {
                for (qint64 bytes = last - perBurst + 1; bytes <= last; ++bytes) {
                    relay->sampled(figures(bytes));
                    relay->transferred(QStringLiteral("file-%1").arg(bytes));
                }
            });
            MV_TRY_COMPARE(received.bytes, last);
            MV_TRY_COMPARE(received.name, QStringLiteral("file-%1").arg(last));
            reader.join();
        }
        QCOMPARE(relay->filesWritten(), bursts * perBurst);
        QVERIFY2(
            received.deliveries < bursts * perBurst / 100, qPrintable(QString::number(received.deliveries)));
        relay->close();
    }

    // Closing hands over what is waiting there and then, before the transfer's end is told.
    void closeHandsOverWhatIsWaitingAtOnce()
    {
        QObject receiver;
        Received received;
        const auto relay
            = TransferRelay::create(&receiver, [&](const TransferRelay::News& news) { received.take(news); });
        relay->started();
        relay->sampled(figures(7));
        relay->transferred(QStringLiteral("last.txt"));
        relay->close();
        QCOMPARE(received.deliveries, 1);
        QVERIFY(received.started);
        QCOMPARE(received.bytes, 7);
        QCOMPARE(received.name, QStringLiteral("last.txt"));
    }
};

QTEST_GUILESS_MAIN(tst_TransferRelay)
#include "tst_TransferRelay.moc"

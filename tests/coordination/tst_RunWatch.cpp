#include "coordination/RunWatch.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <QtTest>

#include <chrono>

using namespace mv;
using namespace std::chrono_literals;

// What a run's entry says of a transfer that has told nothing: the folder the lane found not answering, or
// both; a server or Drive when the source answers; and when both folders answer, how long rsync has been
// quiet, never a folder.
class tst_RunWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSilentTransferIsToldAsFound_data()
    {
        QTest::addColumn<bool>("sourceSilent");
        QTest::addColumn<bool>("destinationSilent");
        QTest::addColumn<bool>("destinationIsFolder");
        QTest::addColumn<int>("quietSeconds");
        QTest::addColumn<QString>("told");
        const QString quiet
            = "rsync has reported nothing for %1; the source and the destination both answer.";
        QTest::newRow("both answer, at the bound") << false << false << true << 10 << quiet.arg("10 seconds");
        QTest::newRow("both answer, 59 s") << false << false << true << 59 << quiet.arg("50 seconds");
        QTest::newRow("both answer, 1 min 40 s") << false << false << true << 100 << quiet.arg("1 minute");
        QTest::newRow("both answer, 3 min") << false << false << true << 180 << quiet.arg("3 minutes");
        QTest::newRow("both answer, 2 h 30 min") << false << false << true << 9'000 << quiet.arg("2 hours");
        QTest::newRow("the source does not answer")
            << true << false << true << 10 << "The source folder is not answering";
        QTest::newRow("the destination does not answer")
            << false << true << true << 10 << "The destination is not answering";
        QTest::newRow("neither answers")
            << true << true << true << 10 << "The source and the destination are not answering";
        QTest::newRow("a server, the source answers")
            << false << false << false << 10 << "The destination is not answering";
        QTest::newRow("a server, the source does not answer")
            << true << false << false << 10 << "The source folder is not answering";
    }
    void aSilentTransferIsToldAsFound()
    {
        QFETCH(bool, sourceSilent);
        QFETCH(bool, destinationSilent);
        QFETCH(bool, destinationIsFolder);
        QFETCH(int, quietSeconds);
        QFETCH(QString, told);
        QCOMPARE(RunWatch::silentTransferText(sourceSilent, destinationSilent, destinationIsFolder,
                     std::chrono::seconds(quietSeconds)),
            told);
    }

    // A transfer between two folders of this computer that tells nothing: its entry says for how long, in
    // place of its figures, counting on as the sides are asked again, until news comes.
    void aQuietTransferBetweenAnsweringFolders()
    {
        test::ManualClock clock;
        VolumeLane lane(clock);
        test::TempDir files;
        RunProgress progress;
        progress.phase = RunPhase::running;
        progress.bytesPerSecond = 1'000;
        int changes = 0;
        RunWatch watch(
            lane, files.mkdir("source"), files.mkdir("destination"), [&progress] { return &progress; },
            [&changes] { ++changes; });
        // The test's clock moves a second at a time until the entry says `quiet`.
        const auto saysQuietFor = [&clock, &progress](const QString& quiet) {
            const QString words
                = "rsync has reported nothing for %1; the source and the destination both answer.";
            return QTest::qWaitFor(
                [&] {
                    if (progress.message == words.arg(quiet))
                        return true;
                    clock.advance(1s);
                    return false;
                },
                int(test::integrationTimeout.count()));
        };
        watch.transferBegan(false);
        clock.advance(VolumeLane::notAnsweringAfter - 1ms);
        QCOMPARE(changes, 0);
        QVERIFY(saysQuietFor("10 seconds"));
        QVERIFY(progress.notAnswering);
        QCOMPARE(progress.bytesPerSecond, 0.0);
        QVERIFY(saysQuietFor("3 minutes"));

        QVERIFY(watch.heard());
        QVERIFY(!progress.notAnswering);
        QCOMPARE(watch.stopping(), "Stopping safely");
    }
};

QTEST_GUILESS_MAIN(tst_RunWatch)
#include "tst_RunWatch.moc"

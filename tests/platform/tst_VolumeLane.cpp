#include "platform/VolumeLane.h"
#include "platform/WhenFinished.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QThreadPool>
#include <QtTest>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// A call's answer once it is in: the entries it listed, or the sentence of its refusal.
struct Outcome {
    std::optional<VolumeAnswer<QStringList>> answer;

    bool isIn() const { return answer.has_value(); }
    bool refused() const { return answer && !*answer; }
};

} // namespace

// Work on a share that stops answering holds one worker, whatever is asked of it: later calls wait their
// turn without a worker, or are told at once that the share is not answering once the call on it has waited
// past the bound, while work on the computer's own disks goes on.
class tst_VolumeLane : public QObject {
    Q_OBJECT

    bool m_canMount = false;

    // Lists `folder` through `lane`, its answer kept in `outcome` on the main thread.
    void list(VolumeLane& lane, const QString& folder, Outcome& outcome,
        VolumeLane::WhenSilent whenSilent = VolumeLane::WhenSilent::refuse, std::function<bool()> wanted = {})
    {
        if (!wanted)
            wanted = [] { return true; };
        QFuture<VolumeAnswer<QStringList>> listing = lane.run(
            { folder }, wanted, [folder] { return QDir(folder).entryList(QDir::Files); }, whenSilent);
        whenFinished(listing, this,
            [&outcome](const QFuture<VolumeAnswer<QStringList>>& done) { outcome.answer = done.result(); });
    }

private Q_SLOTS:
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // A path counts on the share only where its name lies inside the mount, told from the mount table alone:
    // asking the hung share would hang the caller.
    void aPathsVolume_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("onTheShare");
        QTest::newRow("the mount point") << "share" << true;
        QTest::newRow("a folder in it, with a trailing slash") << "share/letters/" << true;
        QTest::newRow("a name that only begins like it") << "share-root/letters" << false;
        QTest::newRow("a path that leaves it") << "share/../local" << false;
        QTest::newRow("a folder on the computer's own disk") << "local" << false;
        QTest::newRow("no path") << "" << false;
    }
    void aPathsVolume()
    {
        QFETCH(QString, path);
        QFETCH(bool, onTheShare);
        test::TempDir files;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, files.mkdir("share-root"), files.mkdir("share"));
        f.hang();
        const QStringList volumes = VolumeLane::volumesOf({ path.isEmpty() ? path : files.filePath(path) });
        QCOMPARE(volumes, onTheShare ? QStringList { files.filePath("share") } : QStringList {});
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + test::turnsWatched);
        QVERIFY2(f.stalls.longest() < test::stallBound, "the share was asked");
    }

    // Calls on the hung share, those that may be refused and a run's admission, which waits, then one on
    // the computer's own disk, the bound passing, and the share answering again.
    void callsOnAHungShare()
    {
        test::TempDir files;
        files.write("share-root/a.txt", "alpha");
        files.write("local/b.txt", "beta");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, files.filePath("share-root"), files.mkdir("share"));
        test::HangingShare& share = f.share;
        test::ManualClock clock;
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        VolumeLane lane(clock, pool);
        const QString onShare = files.filePath("share");

        // The first call waits on the share on a worker; the others wait their turn without one.
        share.hang();
        std::array<Outcome, 5> waiting;
        for (Outcome& outcome : waiting)
            list(lane, onShare, outcome);
        Outcome admission;
        list(lane, onShare, admission, VolumeLane::WhenSilent::wait);
        std::atomic<bool> droppedRan = false;
        bool droppedWanted = true;
        lane.run(
            { onShare }, [&droppedWanted] { return droppedWanted; },
            [&droppedRan] {
                droppedRan = true;
                return QStringList();
            },
            VolumeLane::WhenSilent::wait);
        MV_TRY_VERIFY(share.wasAsked());
        QCOMPARE(pool.activeThreadCount(), 1);
        QCOMPARE(lane.waitingCount(), qsizetype(waiting.size() - 1 + 2));

        // The computer's own disk answers meanwhile.
        Outcome local;
        list(lane, files.filePath("local"), local);
        MV_TRY_VERIFY(local.isIn());
        QCOMPARE(local.answer->value(), QStringList { "b.txt" });

        // Past the bound, what waits is told the share is not answering, and so is a new call, at once;
        // a run's admission keeps waiting.
        clock.advance(VolumeLane::notAnsweringAfter - 1ms);
        QVERIFY(!waiting[1].isIn());
        clock.advance(1ms);
        for (qsizetype i = 1; i < qsizetype(waiting.size()); ++i)
            MV_TRY_VERIFY(waiting[i].refused());
        QCOMPARE(waiting[1].answer->error().sentence(),
            QStringLiteral("The drive or share at %1 is not answering.").arg(onShare));
        Outcome late;
        list(lane, onShare + "/a.txt", late);
        MV_TRY_VERIFY(late.refused());
        QVERIFY(!admission.isIn());
        QCOMPARE(pool.activeThreadCount(), 1);

        // The share answers: the stuck call ends, the admission runs, and what its caller no longer wants
        // never does. The share takes calls again.
        droppedWanted = false;
        share.answer();
        MV_TRY_VERIFY(admission.isIn());
        QCOMPARE(waiting[0].answer->value(), QStringList { "a.txt" });
        QCOMPARE(admission.answer->value(), QStringList { "a.txt" });
        MV_TRY_COMPARE(lane.waitingCount(), qsizetype(0));
        QVERIFY(!droppedRan);
        Outcome again;
        list(lane, onShare, again);
        MV_TRY_VERIFY(again.isIn());
        QCOMPARE(again.answer->value(), QStringList { "a.txt" });
        QVERIFY(pool.waitForDone(int(test::integrationTimeout.count())));
    }

    // Whether a volume answers is the lane's one judgement, for a question as for a call: the share is not
    // answering once a call on it has waited past the bound, the question's own call or another's, and
    // answers again once that call has returned. The computer's own disk is never asked, and a question let
    // go of is never told.
    void askingWhetherAVolumeAnswers()
    {
        test::TempDir files;
        files.write("share-root/a.txt", "alpha");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, files.filePath("share-root"), files.mkdir("share"));
        test::ManualClock clock;
        QThreadPool pool;
        VolumeLane lane(clock, pool);
        const QString onShare = files.filePath("share");
        const QString local = files.mkdir("local");
        const auto ask = [&lane](const QStringList& paths, std::optional<QStringList>& told) {
            return lane.ask(paths, [&told](const QStringList& silent) { told = silent; });
        };

        std::optional<QStringList> ownDisk;
        const auto ownDiskQuestion = ask({ local }, ownDisk);
        QCOMPARE(ownDisk, QStringList {});
        std::optional<QStringList> answering;
        const auto answeringQuestion = ask({ onShare, local }, answering);
        MV_TRY_VERIFY(answering.has_value());
        QCOMPARE(*answering, QStringList {});

        f.hang();
        std::optional<QStringList> hung;
        const auto hungQuestion = ask({ onShare, local }, hung);
        std::optional<QStringList> letGo;
        auto letGoQuestion = ask({ onShare + "/a.txt" }, letGo);
        MV_TRY_VERIFY(f.share.wasAsked());
        letGoQuestion.reset();
        clock.advance(VolumeLane::notAnsweringAfter - 1ms);
        QVERIFY(!hung);
        clock.advance(1ms);
        QCOMPARE(hung, QStringList { onShare });
        QVERIFY(!letGo);
        std::optional<QStringList> later;
        const auto laterQuestion = ask({ onShare }, later);
        QCOMPARE(later, QStringList { onShare });
        QCOMPARE(pool.activeThreadCount(), 1);

        f.share.answer();
        MV_TRY_COMPARE(pool.activeThreadCount(), 0);
        std::optional<QStringList> again;
        const auto againQuestion = ask({ onShare }, again);
        MV_TRY_VERIFY(again.has_value());
        QCOMPARE(*again, QStringList {});
        QVERIFY(!letGo);
        QVERIFY(pool.waitForDone(int(test::integrationTimeout.count())));
    }
};

QTEST_MAIN(tst_VolumeLane)
#include "tst_VolumeLane.moc"

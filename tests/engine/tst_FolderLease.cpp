#include "engine/FolderLeaseState.h"
#include "engine/LeaseFile.h"
#include "engine/LeaseSightings.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <vector>

using namespace mv;
using namespace std::chrono_literals;

namespace {

WriterIdentity computerNamed(const QString& name, qint64 processID = QCoreApplication::applicationPid())
{
    WriterIdentity identity { name + "-id", name, "ann", name + "-launch", processID, "boot-1" };
    return identity;
}

const WriterIdentity self = computerNamed("alpha");

// A process id no process has: above the kernel's highest.
constexpr qint64 noProcess = 4'194'305;

QByteArray markOf(const WriterIdentity& writer, qint64 beat)
{
    return LeaseFile::content(writer, "hold-1", beat);
}

} // namespace

class tst_FolderLease : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // Whether a mark may be taken over, from what it says and how it changed between two looks on this
    // computer's steady clock; never from a clock of the computer that wrote it.
    void staleness_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second"); // empty: one look only
        QTest::addColumn<int>("secondsBetween");
        QTest::addColumn<bool>("stale");

        const WriterIdentity other = computerNamed("beta");
        WriterIdentity ended = self;
        ended.processID = noProcess;
        WriterIdentity earlierBoot = self;
        earlierBoot.bootID = "boot-0";
        const QByteArray cutShort = "Marrowvale writer\ncomputer-id=beta-id\n";

        QTest::newRow("another computer's, first look") << markOf(other, 1) << QByteArray() << 0 << false;
        QTest::newRow("another computer's, unchanged just under the bound")
            << markOf(other, 1) << markOf(other, 1) << 89 << false;
        QTest::newRow("another computer's, unchanged for the bound")
            << markOf(other, 1) << markOf(other, 1) << 90 << true;
        QTest::newRow("another computer's, written again since")
            << markOf(other, 1) << markOf(other, 2) << 600 << false;
        QTest::newRow("this computer's, its process ended") << markOf(ended, 1) << QByteArray() << 0 << true;
        QTest::newRow("this computer's, from an earlier boot")
            << markOf(earlierBoot, 1) << QByteArray() << 0 << true;
        WriterIdentity anotherLaunch = self;
        anotherLaunch.instance = "alpha-another-launch";
        QTest::newRow("this computer's, its process runs")
            << markOf(anotherLaunch, 1) << QByteArray() << 0 << false;
        QTest::newRow("this launch's, held by none of its runs")
            << markOf(self, 1) << QByteArray() << 0 << true;
        QTest::newRow("cut short as it was written, first look") << cutShort << QByteArray() << 0 << false;
        QTest::newRow("cut short, unchanged for the bound") << cutShort << cutShort << 90 << true;
    }
    void staleness()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, secondsBetween);
        QFETCH(bool, stale);

        LeaseSightings sightings;
        const bool firstStale = sightings.isStale("file:/nas", first, self, 1000s);
        if (second.isEmpty()) {
            QCOMPARE(firstStale, stale);
            return;
        }
        QVERIFY(!firstStale);
        QCOMPARE(sightings.isStale("file:/nas", second, self, 1000s + std::chrono::seconds(secondsBetween)),
            stale);
    }

    // Writers racing for one folder: exactly one takes it, the others are told its computer, and only the
    // winner's letting go removes the mark.
    void oneOfRacingWritersTakesTheFolder()
    {
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        const auto sightings = std::make_shared<LeaseSightings>();
        std::vector<std::shared_ptr<FolderLeaseState>> holds;
        QList<QFuture<std::expected<void, PreflightFailure>>> takes;
        for (int i = 0; i < 8; ++i) {
            holds.push_back(
                std::make_shared<FolderLeaseState>(computerNamed(QString("laptop%1").arg(i)), sightings));
            takes.append(
                QtConcurrent::run([hold = holds.back(), folder] { return hold->take(folder, false, 0s); }));
        }
        int winner = -1;
        QStringList told;
        for (int i = 0; i < 8; ++i) {
            const std::expected<void, PreflightFailure> taken = takes[i].result();
            if (taken) {
                QCOMPARE(winner, -1);
                winner = i;
                continue;
            }
            QVERIFY(taken.error().folderTaken);
            told.append(taken.error().message);
        }
        QVERIFY(winner >= 0);
        const QString mark = folder + "/" + LeaseFile::fileName;
        const std::optional<LeaseFile::Holder> holder = LeaseFile::parse(test::TempDir::read(mark));
        QVERIFY(holder);
        QCOMPARE(holder->computerName, QString("laptop%1").arg(winner));
        for (const QString& message : std::as_const(told))
            QCOMPARE(
                message, QString("Backing up from laptop%1 into this folder; this run waits.").arg(winner));

        for (int i = 0; i < 8; ++i) {
            if (i != winner)
                holds[size_t(i)]->release();
        }
        QVERIFY(QFileInfo::exists(mark));
        holds[size_t(winner)]->refresh();
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->beat, 2);
        holds[size_t(winner)]->release();
        QVERIFY(!QFileInfo::exists(mark));
    }

    // A writer not heard from for the bound (its computer asleep) is taken over: the next writer's take sets
    // its mark aside, and when it wakes, its refresh finds the mark is not its own any more and lets go of it
    // without touching the new one.
    void aWriterNotHeardFromIsTakenOver()
    {
        test::TempDir dir;
        const QString folder = dir.mkdir("shared");
        const QString mark = folder + "/" + LeaseFile::fileName;
        FolderLeaseState sleeper(computerNamed("alpha"), std::make_shared<LeaseSightings>());
        QVERIFY(sleeper.take(folder, false, 0s));

        FolderLeaseState next(computerNamed("beta"), std::make_shared<LeaseSightings>());
        const std::expected<void, PreflightFailure> first = next.take(folder, false, 5s);
        QVERIFY(!first);
        QCOMPARE(first.error().message, "Backing up from alpha into this folder; this run waits.");
        QVERIFY(!next.take(folder, false, 5s + LeaseSightings::staleAfter - 1ms));
        QVERIFY(next.take(folder, false, 5s + LeaseSightings::staleAfter));
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->computerName, "beta");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { LeaseFile::fileName });

        sleeper.refresh();
        QVERIFY(!sleeper.isHeld());
        sleeper.release();
        QCOMPARE(LeaseFile::parse(test::TempDir::read(mark))->computerName, "beta");
        next.release();
        QVERIFY(!QFileInfo::exists(mark));
    }

    // A lease ends with its run. A take under way as it ends (its folder on a share that stopped answering)
    // removes the mark it made once the share answers, and a take after the end writes nothing.
    void aTakeAfterTheEndWritesNothing()
    {
        test::TempDir dir;
        const QString root = dir.mkdir("share-root");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, root, dir.mkdir("shared"));
        const QString folder = dir.filePath("shared");
        const auto lease = std::make_shared<FolderLeaseState>(self, std::make_shared<LeaseSightings>());
        f.share.hang();
        QFuture<std::expected<void, PreflightFailure>> taking
            = QtConcurrent::run([lease, folder] { return lease->take(folder, true, 0s); });
        MV_TRY_VERIFY(f.share.wasAsked());

        QVERIFY(!lease->end());
        f.share.answer();
        QVERIFY(!taking.result());
        QVERIFY(!lease->isHeld());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        QVERIFY(!lease->take(folder, true, 0s));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_FolderLease)
#include "tst_FolderLease.moc"

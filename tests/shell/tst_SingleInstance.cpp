#include "shell/SingleInstance.h"
#include "support/EndedProcess.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

class tst_SingleInstance : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    // Before any thread exists: a thread made earlier would stay in the old mount namespace.
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }
    // The first start holds the folder, its lock tried on another thread as the program's launch does; a
    // second one cannot, and its request to show itself reaches the first. Once the first is gone, a new
    // start takes over.
    void secondStartAsksTheFirstToReopen()
    {
        test::TempDir support;
        std::future<SingleInstance::Lock> locking = std::async(
            std::launch::async, [folder = support.path()] { return SingleInstance::tryLock(folder); });
        std::optional<SingleInstance> first(std::in_place, support.path(), locking.get());
        QCOMPARE(first->acquire(), SingleInstance::Claim::acquired);
        QCOMPARE(first->problem(), QString());
        QSignalSpy reopened(&*first, &SingleInstance::reopenRequested);

        SingleInstance second(support.path());
        QCOMPARE(second.acquire(), SingleInstance::Claim::heldElsewhere);
        // The asker blocks on its answer, as a second process would; the first answers from this thread.
        std::atomic<int> answered = -1;
        std::thread asker(
            [&] { answered = second.askToReopen(int(test::integrationTimeout.count())) ? 1 : 0; });
        QVERIFY(reopened.wait(int(test::integrationTimeout.count())));
        MV_TRY_VERIFY(answered != -1);
        asker.join();
        QCOMPARE(int(answered), 1);

        first.reset();
        SingleInstance third(support.path());
        QCOMPARE(third.acquire(), SingleInstance::Claim::acquired);
    }

    // Only a lock held by a live process is another instance. A folder where no lock can be made, or where a
    // dead process's lock cannot be taken over, lets the program start, and says why it runs unguarded.
    void folderThatCannotHoldTheLock_data()
    {
        QTest::addColumn<bool>("readOnly"); // else full
        QTest::addColumn<QString>("holder"); // "", "live" or "dead"
        QTest::addColumn<SingleInstance::Claim>("claim");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << true << "" << SingleInstance::Claim::unavailable
                                   << "Read-only file system";
        QTest::newRow("read-only, dead holder") << true << "dead" << SingleInstance::Claim::unavailable
                                                << "the lock of an earlier process could not be taken over";
        QTest::newRow("read-only, live holder")
            << true << "live" << SingleInstance::Claim::heldElsewhere << "";
        // Not even the lock's few bytes fit.
        QTest::newRow("full") << false << "" << SingleInstance::Claim::unavailable
                              << "No space left on device";
    }

    void folderThatCannotHoldTheLock()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, holder);
        QFETCH(SingleInstance::Claim, claim);
        QFETCH(QString, reason);
        if (!m_canMount)
            QSKIP("a read-only or full folder needs a mount");
        test::TempDir parent;
        const QString folder = parent.mkdir("support");
        auto mount = test::Mount::tmpfs(folder, "size=4k,mode=0700");
        // A lock left by another start, whose process still runs or has ended.
        QProcess live;
        if (!holder.isEmpty()) {
            qint64 pid = mv::test::endedProcess();
            if (holder == "live") {
                live.start(QStringLiteral("sleep"), { "600" });
                QVERIFY(live.waitForStarted());
                pid = live.processId();
            }
            QLockFile lock(folder + "/instance.lock");
            QVERIFY(lock.tryLock());
            const QByteArray contents = test::TempDir::read(folder + "/instance.lock");
            lock.unlock();
            QFile file(folder + "/instance.lock");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(pid) + contents.mid(contents.indexOf('\n')));
            file.close();
        }
        if (readOnly)
            mount.remountReadOnly();
        else
            mount.fill();

        SingleInstance instance(folder);
        QCOMPARE(instance.acquire(), claim);
        if (claim == SingleInstance::Claim::unavailable)
            QCOMPARE(instance.problem(),
                "The lock “" + folder + "/instance.lock” could not be made: " + reason + ".");
        else
            QCOMPARE(instance.problem(), QString());
        QVERIFY(!instance.askToReopen(1000));
    }

    // What stands at the lock's place and is no lock of ours (a pipe, which would hold the launch forever, or
    // a link to a lock held elsewhere), and a folder another user made or may change (whose planted lock
    // names a live process), are never read: the program starts, unguarded, and says why.
    void lockPlacesNotTheUsersOwnAreNeverRead_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("reason"); // "%1" stands for the folder
        QTest::newRow("pipe") << "pipe"
                              << "it is not a regular file";
        QTest::newRow("link to a held lock") << "link"
                                             << "it is a link";
        QTest::newRow("folder of another user") << "other"
                                                << "“%1” belongs to another user";
        QTest::newRow("folder others may change") << "0777"
                                                  << "“%1” may be changed by other users";
    }

    void lockPlacesNotTheUsersOwnAreNeverRead()
    {
        QFETCH(QString, layout);
        QFETCH(QString, reason);
        test::TempDir parent;
        const QString folder = parent.mkdir("support");
        const QString lock = folder + "/instance.lock";
        // A lock held by a live process, this one.
        QLockFile held(layout == "link" ? parent.filePath("instance.lock") : lock);
        held.setStaleLockTime(0);
        if (layout == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        else
            QVERIFY(held.tryLock());
        if (layout == "link")
            QVERIFY(QFile::link(parent.filePath("instance.lock"), lock));
        if (layout == "other")
            MV_GIVE_TO_OTHER_USER(folder);
        if (layout == "0777")
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

        std::future<SingleInstance::Lock> locking
            = std::async(std::launch::async, [folder] { return SingleInstance::tryLock(folder); });
        if (locking.wait_for(test::integrationTimeout) != std::future_status::ready) {
            // A writer lets the waiting reader go before the test ends.
            ::close(::open(QFile::encodeName(lock).constData(), O_WRONLY));
            QFAIL("the lock's place held the launch");
        }
        SingleInstance instance(folder, locking.get());
        QCOMPARE(instance.acquire(), SingleInstance::Claim::unavailable);
        QCOMPARE(
            instance.problem(), "The lock “" + lock + "” could not be made: " + reason.arg(folder) + ".");
        struct stat info { };
        QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &info), 0);
        QVERIFY(layout == "pipe"   ? S_ISFIFO(info.st_mode)
                : layout == "link" ? S_ISLNK(info.st_mode)
                                   : S_ISREG(info.st_mode));
    }

    void nobodyToAsk()
    {
        test::TempDir support;
        const SingleInstance lonely(support.path());
        QVERIFY(!lonely.askToReopen(1000));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"

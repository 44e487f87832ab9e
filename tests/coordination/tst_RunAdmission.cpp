#include "coordination/FolderKey.h"
#include "coordination/RunAdmission.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <QTest>

#include <map>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// An admission with its folders resolved as the coordinator resolves them.
struct Fixture {
    mv::test::TempDir files;
    mv::test::ManualClock clock;
    RunAdmission admission { clock };

    // Queues the run with its folder known.
    void append(const QueuedRun& run) { admission.append(run, folderKey(run.destination)); }
    std::optional<RunAdmission::Writer> liveWriter(const QueuedRun& run, const RunKey& key) const
    {
        return admission.liveWriter(folderKey(run.destination), key);
    }

    // A run of job `name` to the local folder `folder` (below the test's folder).
    QueuedRun run(const QString& name, const QString& folder, RunTrigger trigger = RunTrigger::schedule) const
    {
        BackupJob job;
        job.id = QUuid::createUuid();
        job.name = name;
        BackupDestination destination;
        destination.id = QUuid::createUuid();
        destination.kind = DestinationKind::local;
        destination.path = files.filePath(folder);
        job.destinations = { destination };
        return QueuedRun { job, destination, trigger, false, {}, std::nullopt };
    }

    static RunKey key(const QueuedRun& run) { return { run.job.id, run.destination.id }; }

    // Takes every run the limit and the folders allow, naming them in the order they were taken.
    QStringList startAll(qint64 limit)
    {
        QStringList started;
        while (const std::optional<QueuedRun> taken = admission.takeStartable(limit))
            started.append(taken->job.name);
        return started;
    }
};

// "a:x" is a run of job a to folder x.
QList<QueuedRun> runsOf(const Fixture& f, const QStringList& specs)
{
    QList<QueuedRun> runs;
    for (const QString& spec : specs)
        runs.append(f.run(spec.section(u':', 0, 0), spec.section(u':', 1)));
    return runs;
}

} // namespace

class tst_RunAdmission : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which queued runs start, and in which order: first come first served, a run whose folder an active
    // run writes to is passed over (and keeps its place), and the limit counts as 1 to 4.
    void startsInOrderWithinTheRules_data()
    {
        QTest::addColumn<QStringList>("active"); // started before the queue below was admitted
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("started");

        QTest::newRow("first come first served") << QStringList {} << QStringList { "a:x", "b:y", "c:z" }
                                                 << qint64(4) << QStringList { "a", "b", "c" };
        QTest::newRow("a busy folder is skipped")
            << QStringList {} << QStringList { "a:x", "b:x", "c:y" } << qint64(4) << QStringList { "a", "c" };
        QTest::newRow("an active run's folder is skipped")
            << QStringList { "w:x" } << QStringList { "a:x", "b:y" } << qint64(4) << QStringList { "b" };
        QTest::newRow("the same folder however it is spelt")
            << QStringList { "w:x" } << QStringList { "a:x/", "b:./x", "c:y" } << qint64(4)
            << QStringList { "c" };
        QTest::newRow("the limit") << QStringList {} << QStringList { "a:x", "b:y", "c:z" } << qint64(2)
                                   << QStringList { "a", "b" };
        QTest::newRow("active runs count against the limit")
            << QStringList { "w:v" } << QStringList { "a:x", "b:y" } << qint64(2) << QStringList { "a" };
        QTest::newRow("a full limit starts nothing")
            << QStringList { "w:v", "u:t" } << QStringList { "a:x" } << qint64(2) << QStringList {};
        QTest::newRow("a limit of 0 counts as 1")
            << QStringList {} << QStringList { "a:x", "b:y" } << qint64(0) << QStringList { "a" };
        QTest::newRow("a negative limit counts as 1")
            << QStringList {} << QStringList { "a:x", "b:y" } << qint64(-3) << QStringList { "a" };
        QTest::newRow("a limit over 4 counts as 4")
            << QStringList {} << QStringList { "a:p", "b:q", "c:r", "d:s", "e:t" } << qint64(9)
            << QStringList { "a", "b", "c", "d" };
    }
    void startsInOrderWithinTheRules()
    {
        QFETCH(QStringList, active);
        QFETCH(QStringList, queued);
        QFETCH(qint64, limit);
        QFETCH(QStringList, started);
        Fixture f;
        for (const QueuedRun& run : runsOf(f, active))
            f.append(run);
        QCOMPARE(f.startAll(4).size(), active.size());
        for (const QueuedRun& run : runsOf(f, queued))
            f.append(run);

        QCOMPARE(f.startAll(limit), started);
        QCOMPARE(f.admission.activeCount(), active.size() + started.size());
        QCOMPARE(f.admission.queued().size(), queued.size() - started.size());
    }

    // A run skipped for its folder starts once the writer lets go of it, before runs queued after it.
    void aReleasedFolderGoesToTheFirstWaiting()
    {
        Fixture f;
        const QueuedRun writer = f.run("w", "x");
        f.append(writer);
        QCOMPARE(f.startAll(1), QStringList { "w" });
        f.append(f.run("a", "x"));
        f.append(f.run("b", "y"));
        QCOMPARE(f.startAll(1), QStringList {});

        f.admission.release(Fixture::key(writer));
        QCOMPARE(f.startAll(1), QStringList { "a" });
        QCOMPARE(f.liveWriter(writer, Fixture::key(writer))->jobName, QStringLiteral("a"));
    }

    // A new run meets the folder's holder, queued or active: a person's Run Now is refused, an unattended
    // run queued with the holder named. A holder that let go, or the run's own key, holds nothing against it.
    void aBusyFolderRefusesAPersonAndQueuesTheRest_data()
    {
        QTest::addColumn<QString>("holder"); // "queued", "active" or "released"
        QTest::addColumn<bool>("sameKey");
        QTest::addColumn<RunTrigger>("trigger");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("queuedText");

        const QString busy = QStringLiteral("Writer is already writing to %1.");
        const QString free = QStringLiteral("Waiting for a free slot");
        QTest::newRow("Run Now, folder queued for")
            << "queued" << false << RunTrigger::manual << true << busy;
        QTest::newRow("Run Now, folder written") << "active" << false << RunTrigger::manual << true << busy;
        QTest::newRow("scheduled, folder queued for")
            << "queued" << false << RunTrigger::schedule << false << busy;
        QTest::newRow("scheduled, folder written")
            << "active" << false << RunTrigger::schedule << false << busy;
        QTest::newRow("on mount, folder written")
            << "active" << false << RunTrigger::onMount << false << busy;
        QTest::newRow("Run Now, writer let go") << "released" << false << RunTrigger::manual << false << free;
        QTest::newRow("Run Now, its own key") << "active" << true << RunTrigger::manual << false << free;
    }
    void aBusyFolderRefusesAPersonAndQueuesTheRest()
    {
        QFETCH(QString, holder);
        QFETCH(bool, sameKey);
        QFETCH(RunTrigger, trigger);
        QFETCH(bool, refused);
        QFETCH(QString, queuedText);
        Fixture f;
        const QueuedRun writer = f.run("Writer", "x");
        f.append(writer);
        if (holder != QStringLiteral("queued"))
            QCOMPARE(f.startAll(4), QStringList { "Writer" });
        if (holder == QStringLiteral("released"))
            f.admission.release(Fixture::key(writer));

        QueuedRun asked = f.run("Other", "x", trigger);
        if (sameKey) {
            asked.job.id = writer.job.id;
            asked.destination.id = writer.destination.id;
        }
        const auto other = f.liveWriter(asked, Fixture::key(asked));
        QCOMPARE(RunAdmission::refuses(trigger, other), refused);
        QCOMPARE(RunAdmission::queuedText(other),
            QString(queuedText).replace("%1", writer.destination.displayPath()));
    }

    // A queued run taken off the queue lets go of its folder; it is answered once.
    void aRemovedRunLetsGoOfItsFolder()
    {
        Fixture f;
        const QueuedRun run = f.run("a", "x");
        f.append(run);
        QVERIFY(f.liveWriter(run, {}));

        const std::optional<QueuedRun> removed = f.admission.remove(Fixture::key(run));
        QVERIFY(removed);
        QCOMPARE(removed->job.name, QStringLiteral("a"));
        QVERIFY(!f.admission.remove(Fixture::key(run)));
        QVERIFY(!f.liveWriter(run, {}));
        QVERIFY(f.admission.queued().isEmpty());
    }

    // A retry waits while another run writes to its folder, and takes the folder as it is freed: before
    // queued runs, one waiting retry per folder, in the order they began to wait. A cancel ends the wait.
    void aRetryWaitsForItsFolder()
    {
        Fixture f;
        const QueuedRun first = f.run("First", "x");
        const QueuedRun second = f.run("Second", "x");
        const QueuedRun writer = f.run("Writer", "x");
        // Each ran once and let go of the folder to wait for its retry; Writer writes now.
        for (const QueuedRun& run : { first, second }) {
            f.append(run);
            QVERIFY(f.admission.takeStartable(4));
            f.admission.release(Fixture::key(run));
        }
        f.append(writer);
        QCOMPARE(f.startAll(4), QStringList { "Writer" });
        f.append(f.run("Queued", "x"));

        QObject context;
        QStringList told;
        QStringList resumed;
        std::map<QString, std::shared_ptr<RunTicket>> tickets;
        for (const QueuedRun& run : { first, second }) {
            const QString name = run.job.name;
            tickets[name] = std::make_shared<RunTicket>();
            auto waiting = f.admission.waitForFolder(
                Fixture::key(run), tickets[name], [&told, name](const RunAdmission::Writer& other) {
                    told.append(name + u':' + RunAdmission::writingElsewhereText(other));
                });
            QCoro::connect(std::move(waiting), &context, [&resumed, name] { resumed.append(name); });
        }
        const QString writing
            = QStringLiteral(":Writer is already writing to ") + writer.destination.displayPath();
        QCOMPARE(told, (QStringList { "First" + writing + u'.', "Second" + writing + u'.' }));
        QVERIFY(f.admission.freedRetries().isEmpty());

        f.admission.release(Fixture::key(writer));
        const QList<RunKey> freed = f.admission.freedRetries();
        QCOMPARE(freed, QList<RunKey> { Fixture::key(first) });
        tickets["First"]->wake();
        QTRY_COMPARE(resumed, QStringList { "First" });
        QCOMPARE(f.startAll(4), QStringList {});
        QCOMPARE(f.admission.activeCount(), 1);

        // Second goes on waiting, told of the run that took the folder, once; its cancel ends the wait.
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.last(),
            QStringLiteral("Second:First is already writing to ") + first.destination.displayPath() + u'.');
        QVERIFY(f.admission.freedRetries().isEmpty());
        QCOMPARE(told.size(), 3);
        tickets["Second"]->cancelled = true;
        tickets["Second"]->wake();
        QTRY_COMPARE(resumed, (QStringList { "First", "Second" }));
        QCOMPARE(f.admission.activeCount(), 1);
        QVERIFY(f.admission.freedRetries().isEmpty());
    }

    // With its folder free the retry goes on at once, holding the folder.
    void aRetryWithItsFolderFreeGoesOn()
    {
        Fixture f;
        const QueuedRun run = f.run("a", "x");
        f.append(run);
        QVERIFY(f.admission.takeStartable(1));
        f.admission.release(Fixture::key(run));
        QCOMPARE(f.admission.activeCount(), 0);

        QObject context;
        bool resumed = false;
        bool told = false;
        auto waiting = f.admission.waitForFolder(Fixture::key(run), std::make_shared<RunTicket>(),
            [&told](const RunAdmission::Writer&) { told = true; });
        QCoro::connect(std::move(waiting), &context, [&resumed] { resumed = true; });
        QTRY_VERIFY(resumed);
        QVERIFY(!told);
        QCOMPARE(f.admission.activeCount(), 1);
        f.append(f.run("b", "x"));
        QCOMPARE(f.startAll(4), QStringList {});
    }

    // A run whose folder is still being looked for (a share that does not answer) waits without holding
    // anything: the runs behind it start, one to its folder included, and it holds its folder from the
    // moment it is known.
    void aRunWhoseFolderIsUnknownHoldsNothing()
    {
        Fixture f;
        const QueuedRun looking = f.run("Looking", "x");
        f.admission.append(looking, std::nullopt);
        f.append(f.run("Local", "y"));
        QVERIFY(!f.liveWriter(looking, {}));
        QCOMPARE(f.startAll(4), QStringList { "Local" });
        QCOMPARE(f.admission.queued().size(), 1);

        f.admission.settle(Fixture::key(looking), folderKey(looking.destination));
        QCOMPARE(f.liveWriter(looking, {})->jobName, QStringLiteral("Looking"));
        QCOMPARE(f.startAll(4), QStringList { "Looking" });
    }

    // A retry's wait may outlive its admission (the coordinator goes without waiting for it): abandoned, it
    // touches nothing of the admission once woken.
    void anAbandonedRetryOutlivesItsAdmission()
    {
        Fixture f;
        std::optional<RunAdmission> admission(std::in_place, f.clock);
        const QueuedRun retrying = f.run("Retrying", "x");
        const QueuedRun writer = f.run("Writer", "x");
        admission->append(retrying, folderKey(retrying.destination));
        QVERIFY(admission->takeStartable(4));
        admission->release(Fixture::key(retrying));
        admission->append(writer, folderKey(writer.destination));
        QVERIFY(admission->takeStartable(4));

        QObject context;
        bool resumed = false;
        const auto ticket = std::make_shared<RunTicket>();
        auto waiting
            = admission->waitForFolder(Fixture::key(retrying), ticket, [](const RunAdmission::Writer&) {});
        QCoro::connect(std::move(waiting), &context, [&resumed] { resumed = true; });
        QVERIFY(!resumed);

        ticket->abandoned = true;
        ticket->cancelled = true;
        admission.reset();
        ticket->wake();
        QTRY_VERIFY(resumed);
    }
};

QTEST_GUILESS_MAIN(tst_RunAdmission)
#include "tst_RunAdmission.moc"

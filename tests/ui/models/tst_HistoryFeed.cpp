#include "model/HistoryRepository.h"
#include "model/HistorySql.h"
#include "model/SqlStatement.h"
#include "platform/FileManager.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "ui/models/shared/HistoryFeed.h"

#include <QtTest>

#include <sqlite3.h>

using namespace mv;

namespace {

struct NoFileManager final : FileManager {
    void reveal(const QString&) override { }
};

const QDateTime noon(QDate(2026, 12, 9), QTime(12, 0), Qt::UTC);

// A run of Docs started `minutes` after noon, ended a minute later with `result`.
BackupRunRecord run(int minutes, RunResult result = RunResult::success)
{
    BackupRunRecord record;
    record.id = QUuid::createUuid();
    record.jobID = QUuid::createUuid();
    record.jobName = "Docs";
    record.sourcePath = "/home/ada/Docs";
    record.destinationID = QUuid::createUuid();
    record.destinationName = "ssd";
    record.destinationPath = "/media/ssd";
    record.startedAt = noon.addSecs(60 * minutes);
    record.endedAt = record.startedAt.addSecs(60);
    record.result = result;
    record.bytesTransferred = 1000;
    return record;
}

// A history of `rows` runs, a minute apart, behind a feed that has read them.
struct Fixture {
    test::TempDir dir;
    test::ManualClock clock { noon };
    HistoryRepository repository { dir.filePath("history.sqlite"), clock };
    NoFileManager files;
    std::optional<HistoryFeed> feed;
    std::vector<BackupRunRecord> seeded;

    explicit Fixture(int rows)
    {
        for (int i = 0; i < rows; ++i)
            seeded.push_back(run(i));
        QSignalSpy written(&repository, &HistoryRepository::rowAdded);
        repository.seedIfEmpty(seeded);
        MV_TRY_COMPARE(written.size(), rows);
        feed.emplace(repository, files);
        QSignalSpy read(&*feed, &HistoryFeed::changed);
        MV_TRY_COMPARE(read.size(), 1);
    }
    // Holds this thread until every write made so far is done, and so announced: the event loop then takes
    // the announcements as one burst.
    void awaitWrites() { repository.fetch(1, 0); }
    // What a fresh read of the history gives.
    std::vector<BackupRunRecord> newest() { return repository.fetch(HistoryFeed::recentRunLimit, 0); }
};

QList<QUuid> idsOf(const std::vector<BackupRunRecord>& records)
{
    QList<QUuid> ids;
    for (const BackupRunRecord& record : records)
        ids << record.id;
    return ids;
}

} // namespace

class tst_HistoryFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every write, whoever made it, leaves the feed's copy as a fresh read would give it: a new run takes its
    // place by its start, an ending changes its row in place, a run older than the last of a full list stays
    // out of it yet counts, and a removal brings up the run after the last. A burst of writes is one change.
    void copyFollowsEachWrite_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a short history") << 3;
        QTest::newRow("a full list") << HistoryFeed::recentRunLimit + 5;
    }
    void copyFollowsEachWrite()
    {
        QFETCH(int, rows);
        Fixture f(rows);
        QCOMPARE(f.feed->recentRuns(), f.newest());
        QSignalSpy changes(&*f.feed, &HistoryFeed::changed);
        const auto expectCopy = [&](const char* step) {
            f.awaitWrites();
            const std::vector<BackupRunRecord> newest = f.newest();
            const HistoryStats stats = f.repository.stats();
            QTRY_VERIFY2_WITH_TIMEOUT(f.feed->recentRuns() == newest && f.feed->stats() == stats, step,
                int(test::integrationTimeout.count()));
        };

        BackupRunRecord newest = run(rows + 10, RunResult::running);
        newest.endedAt.reset();
        f.repository.begin(newest);
        expectCopy("a new run");
        QCOMPARE(f.feed->recentRuns().front().id, newest.id);
        newest.result = RunResult::failed;
        newest.endedAt = newest.startedAt.addSecs(30);
        newest.errorSummary = "rsync failed";
        f.repository.update(newest);
        expectCopy("its ending");
        QCOMPARE(f.feed->recentRuns().front().result, RunResult::failed);

        const BackupRunRecord oldest = run(-60);
        f.repository.begin(oldest);
        expectCopy("a run older than every other");
        QCOMPARE(f.feed->stats().totalRuns, rows + 2);

        const BackupRunRecord middle = run(rows / 2, RunResult::cancelled);
        changes.clear();
        f.repository.begin(middle);
        f.repository.update(middle);
        expectCopy("a burst");
        QCOMPARE(changes.size(), 1);

        f.repository.deleteRun(newest.id);
        expectCopy("a removal");
        f.repository.deleteRun(f.feed->recentRuns().back().id);
        expectCopy("a removal of the last");
    }

    // A write reads the rows it wrote and the totals, not the whole list: a row the history holds but never
    // announced (written behind its back) shows only once a removal has the list read anew.
    void aWriteReadsOnlyItsRows()
    {
        Fixture f(3);
        const BackupRunRecord unannounced = run(20);
        {
            sqlite3* database = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(f.dir.filePath("history.sqlite")).constData(), &database),
                SQLITE_OK);
            sqlite3_busy_timeout(database, int(test::integrationTimeout.count()));
            SqlStatement inserting(database, HistorySql::begin(unannounced));
            QVERIFY(inserting.run());
            sqlite3_close(database);
        }
        const BackupRunRecord announced = run(30);
        f.repository.begin(announced);
        MV_TRY_COMPARE(f.feed->recentRuns().front().id, announced.id);
        QCOMPARE(idsOf(f.feed->recentRuns()),
            (QList<QUuid> { announced.id, f.seeded[2].id, f.seeded[1].id, f.seeded[0].id }));

        f.repository.deleteRun(f.seeded.front().id);
        MV_TRY_COMPARE(idsOf(f.feed->recentRuns()),
            (QList<QUuid> { announced.id, unannounced.id, f.seeded[2].id, f.seeded[1].id }));
    }
};

QTEST_GUILESS_MAIN(tst_HistoryFeed)
#include "tst_HistoryFeed.moc"

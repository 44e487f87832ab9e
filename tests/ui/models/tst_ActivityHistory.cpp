#include "model/HistoryRepository.h"
#include "platform/FileManager.h"
#include "platform/WorkerPool.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "ui/models/dashboard/ActivityHistory.h"
#include "ui/models/dashboard/ActivitySectionLogic.h"
#include "ui/models/shared/HistoryFeed.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

using namespace mv;

namespace {

struct NoFileManager final : FileManager {
    void reveal(const QString&) override { }
};

const QUuid docsJob = QUuid::createUuid();
const QUuid photosJob = QUuid::createUuid();

BackupRunRecord run(const QUuid& job, const QString& name, RunResult result, int hour)
{
    BackupRunRecord record;
    record.id = QUuid::createUuid();
    record.jobID = job;
    record.jobName = name;
    record.sourcePath = "/home/ada/" + name;
    record.destinationID = QUuid::createUuid();
    record.destinationName = "ssd";
    record.destinationPath = "/media/ssd";
    record.startedAt = QDateTime(QDate(2026, 12, 9), QTime(hour, 0), Qt::UTC);
    record.endedAt = record.startedAt.addSecs(60);
    record.result = result;
    return record;
}

// A history of three runs behind a feed that has read them, so that only the reads a test asks for happen;
// the clock stands later that day.
struct Fixture {
    test::TempDir dir;
    test::ManualClock clock { QDateTime(QDate(2026, 12, 9), QTime(18, 0), Qt::UTC) };
    HistoryRepository repository { dir.filePath("history.sqlite"), clock };
    NoFileManager files;
    std::optional<HistoryFeed> feed;
    const BackupRunRecord docs = run(docsJob, "Docs", RunResult::success, 9);
    const BackupRunRecord failedDocs = run(docsJob, "Docs", RunResult::failed, 10);
    const BackupRunRecord photos = run(photosJob, "Photos", RunResult::success, 11);

    Fixture()
    {
        QSignalSpy written(&repository, &HistoryRepository::rowChanged);
        for (const BackupRunRecord& record : { docs, failedDocs, photos }) {
            repository.begin(record);
            repository.update(record);
        }
        MV_TRY_COMPARE(written.size(), 3);
        feed.emplace(repository, files);
        QSignalSpy read(&*feed, &HistoryFeed::changed);
        read.wait(int(test::integrationTimeout.count()));
    }
};

QList<QUuid> idsOf(const std::vector<BackupRunRecord>& records)
{
    QList<QUuid> ids;
    for (const BackupRunRecord& record : records)
        ids << record.id;
    return ids;
}

// The runs of the list's rows, in list order.
QList<QUuid> runsOf(const ActivityListModel::Rows& rows)
{
    QList<QUuid> ids;
    for (const ActivityListModel::Row& row : rows) {
        if (row.record)
            ids << row.record->id;
    }
    return ids;
}

} // namespace

class tst_ActivityHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A read hands on the newest runs that match the search text, the result and the job, as the list's
    // rows under their day's header and with what the measuring step made of exactly those runs.
    void readsWhatTheFiltersKeep_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<RunResult>>("result");
        QTest::addColumn<std::optional<QUuid>>("job");
        QTest::addColumn<QStringList>("expected"); // by job name and result, newest first
        QTest::newRow("everything") << QString() << std::optional<RunResult>() << std::optional<QUuid>()
                                    << QStringList { "Photos success", "Docs failed", "Docs success" };
        QTest::newRow("search text") << "photo" << std::optional<RunResult>() << std::optional<QUuid>()
                                     << QStringList { "Photos success" };
        QTest::newRow("result") << QString() << std::optional(RunResult::failed) << std::optional<QUuid>()
                                << QStringList { "Docs failed" };
        QTest::newRow("job") << QString() << std::optional<RunResult>() << std::optional(docsJob)
                             << QStringList { "Docs failed", "Docs success" };
        QTest::newRow("all three") << "docs" << std::optional(RunResult::success) << std::optional(docsJob)
                                   << QStringList { "Docs success" };
        QTest::newRow("nothing matches")
            << "docs" << std::optional<RunResult>() << std::optional(photosJob) << QStringList {};
    }
    void readsWhatTheFiltersKeep()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<RunResult>, result);
        QFETCH(std::optional<QUuid>, job);
        QFETCH(QStringList, expected);
        Fixture f;
        ActivityHistory history(*f.feed, f.clock,
            [] { return [](const ActivityListModel::Rows& rows) { return std::any(runsOf(rows)); }; });
        int reads = 0;
        std::optional<ActivityHistory::Load> load;
        connect(&history, &ActivityHistory::loaded, this, [&](const ActivityHistory::Load& read) {
            ++reads;
            load = read;
        });
        history.setQuery(query);
        history.setResultFilter(result);
        history.setJobFilter(job);
        // The three changes in one turn are one read.
        MV_TRY_VERIFY(load);
        QCOMPARE(reads, 1);

        QStringList shown;
        for (const BackupRunRecord& record : load->records)
            shown << record.jobName + " " + toString(record.result);
        QCOMPARE(shown, expected);
        QCOMPARE(std::any_cast<QList<QUuid>>(load->measures), idsOf(load->records));
        // Every run started today: one header above them all.
        QStringList rows;
        for (const ActivityListModel::Row& row : load->rows)
            rows << (row.record ? row.record->jobName + " " + toString(row.record->result) : row.header);
        QCOMPARE(rows, expected.isEmpty() ? QStringList {} : QStringList { "TODAY" } + expected);
    }

    // Once read, the list follows each write without reading it all again: a run that comes to match takes
    // its place, one that no longer matches leaves, one that changed is shown changed, one that never matched
    // stays out; each load equals a fresh search with the same filters, and only the first read is measured.
    void followsEachWriteAlone_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<RunResult>>("result");
        QTest::addColumn<std::optional<QUuid>>("job");
        QTest::newRow("everything") << QString() << std::optional<RunResult>() << std::optional<QUuid>();
        QTest::newRow("search text") << "docs" << std::optional<RunResult>() << std::optional<QUuid>();
        QTest::newRow("result") << QString() << std::optional(RunResult::failed) << std::optional<QUuid>();
        QTest::newRow("job") << QString() << std::optional<RunResult>() << std::optional(photosJob);
    }
    void followsEachWriteAlone()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<RunResult>, result);
        QFETCH(std::optional<QUuid>, job);
        Fixture f;
        int measured = 0;
        ActivityHistory history(*f.feed, f.clock, [&] {
            ++measured;
            return [](const ActivityListModel::Rows& rows) { return std::any(runsOf(rows)); };
        });
        std::optional<ActivityHistory::Load> load;
        connect(&history, &ActivityHistory::loaded, this,
            [&](const ActivityHistory::Load& read) { load = read; });
        history.setQuery(query);
        history.setResultFilter(result);
        history.setJobFilter(job);
        MV_TRY_VERIFY(load);
        // Each write is made in a turn of its own, and waited for until its load equals a fresh search.
        const auto expectFresh = [&](const char* step) {
            const std::vector<BackupRunRecord> fresh
                = f.repository.fetch(ActivitySectionLogic::recordLimit, 0, query, result, job);
            QTRY_VERIFY2_WITH_TIMEOUT(load->records == fresh, step, int(test::integrationTimeout.count()));
            QCOMPARE(runsOf(load->rows), idsOf(fresh));
        };

        BackupRunRecord newDocs = run(docsJob, "Docs", RunResult::running, 12);
        f.repository.begin(newDocs);
        expectFresh("a run of Docs starts");
        newDocs.result = RunResult::failed;
        newDocs.errorSummary = "rsync failed";
        f.repository.update(newDocs);
        expectFresh("it fails");
        BackupRunRecord photos = f.photos;
        photos.result = RunResult::failed;
        f.repository.update(photos);
        expectFresh("Photos' run turns failed");
        f.repository.begin(run(photosJob, "Photos", RunResult::success, 13));
        expectFresh("a run of Photos");
        QCOMPARE(measured, 1);
    }

    // A run that leaves a full list has the list read again, which brings in the run after the last.
    void aRunLeavingAFullListReadsAgain()
    {
        Fixture f;
        std::vector<BackupRunRecord> many;
        for (int i = 0; i < ActivitySectionLogic::recordLimit; ++i) {
            BackupRunRecord copied = run(docsJob, "Docs", RunResult::success, 12);
            copied.startedAt = copied.startedAt.addSecs(i);
            many.push_back(copied);
            f.repository.begin(copied);
        }
        ActivityHistory history(*f.feed, f.clock, {});
        std::optional<ActivityHistory::Load> load;
        connect(&history, &ActivityHistory::loaded, this,
            [&](const ActivityHistory::Load& read) { load = read; });
        history.setResultFilter(RunResult::success);
        MV_TRY_VERIFY(load && load->records.size() == std::size_t(ActivitySectionLogic::recordLimit));
        QVERIFY(std::none_of(load->records.begin(), load->records.end(),
            [&](const BackupRunRecord& record) { return record.id == f.photos.id; }));

        BackupRunRecord failed = many.back();
        failed.result = RunResult::failed;
        f.repository.update(failed);
        MV_TRY_VERIFY(load->records.back().id == f.photos.id);
        QCOMPARE(
            load->records, f.repository.fetch(ActivitySectionLogic::recordLimit, 0, {}, RunResult::success));
    }

    // A read asked while an older one is still being measured is the one handed on: the older read, done
    // later, never replaces it.
    void newestReadWins()
    {
        Fixture f;
        QSemaphore firstStarted;
        QSemaphore firstMayEnd;
        int reads = 0;
        ActivityHistory history(*f.feed, f.clock, [&] {
            const bool first = reads++ == 0;
            return [&, first](const ActivityListModel::Rows& rows) {
                if (first) {
                    firstStarted.release();
                    firstMayEnd.acquire();
                }
                return std::any(runsOf(rows));
            };
        });
        // A failing check below must not leave the worker waiting.
        const auto ending = qScopeGuard([&] { firstMayEnd.release(); });
        QList<QList<QUuid>> handedOn;
        connect(&history, &ActivityHistory::loaded, this,
            [&](const ActivityHistory::Load& load) { handedOn << idsOf(load.records); });

        history.setQuery("photos");
        MV_TRY_VERIFY(firstStarted.available() == 1);
        history.setQuery("docs");
        MV_TRY_COMPARE(handedOn.size(), 1);
        QCOMPARE(handedOn.first(), (QList<QUuid> { f.failedDocs.id, f.docs.id }));

        firstMayEnd.release();
        // The older read's answer is on its way to the main thread once its worker is done.
        WorkerPool::instance().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(reads, 2);
        QCOMPARE(handedOn.size(), 1);
    }
};

int main(int argc, char** argv)
{
    // Day headers as a person with the C locale in UTC reads them.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    // Ends right before the application, as in the program: no worker runs once it is gone.
    const WorkerPool::Lifetime workers;
    tst_ActivityHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ActivityHistory.moc"

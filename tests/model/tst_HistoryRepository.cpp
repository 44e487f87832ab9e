/*
 * Tests the SQLite run history: the schema and file mode of a new file, writing a run's start and
 * end, filtered and paged reads, tolerant reading of odd stored values, statistics, deletions and
 * their announcements, repair of runs left running, CSV export, the in-memory fallback for
 * unusable or damaged files, and how writes, reads, deletions, quitting and a full disk affect one
 * another. Most cases share m_support, a support folder kept for the whole program, and m_clock, a
 * manual clock set to the fixed now. ReadHold, installed by initTestCase into every SQLite
 * connection this process opens, can stop the next statement of a read-only connection until the
 * test releases it, which lets cases hold a check or a read open at a chosen moment. Fixture files
 * are made by running SQL through the sqlite3 shell.
 */
#include "model/HistoryRepository.h"
#include "model/SqlStatement.h"

#include "support/EnumCompare.h"
#include "support/FileMode.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// One fixed UTC moment serves as the present for every case and for m_clock.
const QDateTime now(QDate(2026, 12, 9), QTime(8, 21), Qt::UTC);

QUuid uuid(int n)
{
    // Puts n, as eight lowercase hex digits, at the front of a fixed UUID, so uuid(1) is
    // 00000001-0000-4000-8000-000000000000; addRuns makes the same ids in upper case for run i.
    return QUuid(QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 16, QLatin1Char('0')));
}

// A complete record: every run made here shares one job id and one destination id, and every
// result but running gets an end 60 seconds after the start.
BackupRunRecord run(
    int n, const QString& jobName, const QDateTime& startedAt, RunResult result = RunResult::success)
{
    BackupRunRecord r;
    r.id = uuid(n);
    r.jobID = uuid(1000);
    r.jobName = jobName;
    r.sourcePath = QStringLiteral("/home/ana/") + jobName;
    r.destinationID = uuid(2000);
    r.destinationName = QStringLiteral("Disk");
    r.destinationPath = QStringLiteral("/media/disk/") + jobName;
    r.startedAt = startedAt;
    r.result = result;
    if (result != RunResult::running)
        r.endedAt = startedAt.addSecs(60);
    return r;
}

QStringList jobNames(const std::vector<BackupRunRecord>& records)
{
    QStringList names;
    for (const auto& r : records)
        names << r.jobName;
    return names;
}

// Runs SQL through the sqlite3 shell, the way a person inspecting the file would.
QString sqliteShell(const QString& path, const QString& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), { path, sql });
    // Any failure to finish within 30 seconds or a non-zero exit code ends the whole test program
    // through qFatal, not only the current case.
    if (!shell.waitForFinished(30'000) || shell.exitCode() != 0)
        qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// Adds `count` successful runs of one job to the history file at `path`: run i is named by the SQL expression
// `name` of i and started, and ended, `firstStart` + i seconds after the epoch.
void addRuns(const QString& path, int count, const QString& name, qint64 firstStart)
{
    // The recursive CTE yields i from 0 to count - 1, one row each; the ids come from printf of i,
    // the job and destination ids are uuid(1) in upper case, and %3 is spliced in as SQL, so "i"
    // names each run by its number and "'old'" gives every run the same name.
    sqliteShell(path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO runs (id, job_id, job_name, source_path, destination_id, "
                       "destination_name, destination_path, mode, trigger, started_at, ended_at, "
                       "result) SELECT printf('%08X-0000-4000-8000-000000000000', i), '%2', %3, "
                       "'', '%2', '', '', 'incremental', 'manual', %4 + i, %4 + i, 'success' FROM n")
            .arg(count - 1)
            .arg(uuid(1).toString(QUuid::WithoutBraces).toUpper(), name)
            .arg(firstStart));
}

// Holds the next statement that a connection which only reads runs in this process, until released: a
// long read of a view, made as long as the test needs.
struct ReadHold {
    // One-shot: the first read-only statement that finds it set clears it, so each arming holds
    // exactly one statement.
    std::atomic<bool> armed = false;
    // Released when a statement has been stopped, so the test knows the hold has taken.
    QSemaphore holding;
    // The stopped statement waits on this until the test releases it.
    QSemaphore released;
};
ReadHold readHold;

int holdReading(void* database)
{
    // Only a connection that reads main as read-only is held; exchange(false) both tests and
    // disarms in one step, so two threads cannot both take the same arming.
    if (sqlite3_db_readonly(static_cast<sqlite3*>(database), "main") == 1 && readHold.armed.exchange(false)) {
        readHold.holding.release();
        readHold.released.acquire();
    }
    // Returning zero lets the statement go on; a non-zero value would interrupt it.
    return 0;
}

int installReadHold(sqlite3* database, const char**, const sqlite3_api_routines*)
{
    // A period of one calls holdReading at every step of every statement on this connection, so
    // the hold takes before a held statement gives any row.
    sqlite3_progress_handler(database, 1, holdReading, database);
    return SQLITE_OK;
}

} // namespace

// Readable failure messages. They are plain functions in mv so that QCOMPARE prefers them over the
// enumerations' generic toString, which argument lookup would otherwise also find.
namespace mv {

// Joins every field of a record with '|', writing "none" for absent values, so a failed comparison
// shows exactly which field differs.
QString describe(const BackupRunRecord& r)
{
    const auto date = [](const std::optional<QDateTime>& d) {
        return d ? d->toString(Qt::ISODateWithMs) : QStringLiteral("none");
    };
    return QStringList { r.id.toString(QUuid::WithoutBraces), r.jobID.toString(QUuid::WithoutBraces),
        r.jobName, r.sourcePath, r.destinationID.toString(QUuid::WithoutBraces), r.destinationName,
        r.destinationPath, toString(r.mode), toString(r.trigger), date(r.startedAt), date(r.endedAt),
        toString(r.result), QString::number(r.bytesTransferred), QString::number(r.filesCopied),
        QString::number(r.filesUpdated), QString::number(r.filesDeleted), r.errorSummary.value_or("none"),
        r.logPath.value_or("none"), r.logTruncated ? "truncated" : "whole" }
        .join(u'|');
}

char* toString(const std::vector<BackupRunRecord>& records)
{
    QStringList lines;
    for (const auto& r : records)
        lines << describe(r);
    // QTest frees the text it is given with delete[], hence qstrdup; the leading newline puts each
    // record on its own line after QTest's label.
    return qstrdup(('\n' + lines.join(u'\n')).toUtf8().constData());
}

char* toString(const HistoryStats& s)
{
    return qstrdup(QStringLiteral("%1 runs, %2 success, %3 failed, %4 bytes, last success %5")
                       .arg(s.totalRuns)
                       .arg(s.successRuns)
                       .arg(s.failedRuns)
                       .arg(s.totalBytes)
                       .arg(s.lastSuccess ? s.lastSuccess->toString(Qt::ISODate) : "none")
                       .toUtf8()
                       .constData());
}

} // namespace mv

class tst_HistoryRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newFileHasTheSchemaInWalMode();
    void beginReplacesAndFinishCompletesOnlyTheEnd();
    void fetchFilters_data();
    void fetchFilters();
    void fetchPagesNewestFirst();
    void fetchByResultReachesPastTheNewestRuns_data();
    void fetchByResultReachesPastTheNewestRuns();
    void storedValuesReadTolerantly();
    void statsCountOnlyTheirResults();
    void deleteAndClear();
    void deleteOlderThan_data();
    void deleteOlderThan();
    void openingRepairsRunsLeftRunning();
    void csvMatchesGoldenFile();
    void csvHoldsTheNewest10000Rows();
    void unusablePathFallsBackToMemory_data();
    void unusablePathFallsBackToMemory();
    void damagedFileIsLeftAsItIs_data();
    void damagedFileIsLeftAsItIs();
    void runsAreWrittenWhileTheFileIsChecked();
    void callsFromManyThreads();
    void writesGoOnWhileAReadIsHeld();
    void longDeletionsLetRunsIn_data();
    void longDeletionsLetRunsIn();
    void drainFinishesWhatWasAskedWithoutWaiting();
    void drainStopsADeletionByAge();
    void rowsThatFindTheDiskFullAreKept_data();
    void rowsThatFindTheDiskFullAreKept();
    void anUnreadableBacklogIsTold_data();
    void anUnreadableBacklogIsTold();

private:
    QString copyOfAYearOfRuns(const QString& name);

    // Set in initTestCase; cases that need a full disk skip when it is false.
    bool m_canMount = false;
    test::TempSupportDir m_support;
    test::ManualClock m_clock { now };
    QString m_yearOfRuns; // made on first use, copied by every case that deletes from it
};

// A history file of 200,000 runs, a year old, at `name`: the long deletions' fixture.
QString tst_HistoryRepository::copyOfAYearOfRuns(const QString& name)
{
    // The 200,000-row fixture is made only once per test program and then copied, because making
    // it takes far longer than copying it.
    if (m_yearOfRuns.isEmpty()) {
        const QString made = m_support.filePath(QStringLiteral("year-of-runs.sqlite"));
        {
            // The repository is made and closed in its own scope so the schema exists, and no
            // connection is left open, before the shell writes the rows.
            HistoryRepository created(made, m_clock);
        }
        // The runs start 365 days before now, one second apart, so all of them are older than 90
        // days.
        addRuns(made, 200'000, QStringLiteral("'old'"), toEpochSeconds(now.addDays(-365)));
        m_yearOfRuns = made;
    }
    const QString path = m_support.filePath(name);
    // QFile::copy does not overwrite an existing file, so an earlier copy is removed first and
    // each case starts from the untouched fixture.
    QFile::remove(path);
    if (!QFile::copy(m_yearOfRuns, path))
        qFatal("could not copy the history fixture to %s", qPrintable(path));
    return path;
}

void tst_HistoryRepository::initTestCase()
{
    // Before any thread exists: a thread made earlier would stay in the old mount namespace.
    m_canMount = test::enterPrivateMountNamespace();
    // Registered here so that every connection opened later in this process, by any repository,
    // gets the read hold.
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(installReadHold)), SQLITE_OK);
}

void tst_HistoryRepository::newFileHasTheSchemaInWalMode()
{
    const QString path = m_support.filePath(QStringLiteral("schema.sqlite"));
    HistoryRepository history(path, m_clock);
    // Any answer comes after the file was opened.
    QCOMPARE(history.stats(), HistoryStats {});
    QVERIFY(history.storageWarning().isEmpty());

    // The schema is compared as the sqlite3 shell prints it, down to indentation and the order of
    // the indexes.
    QCOMPARE(sqliteShell(path, QStringLiteral(".schema")),
        QStringLiteral("CREATE TABLE runs (\n"
                       "    id TEXT PRIMARY KEY,\n"
                       "    job_id TEXT NOT NULL,\n"
                       "    job_name TEXT NOT NULL,\n"
                       "    source_path TEXT NOT NULL,\n"
                       "    destination_id TEXT NOT NULL,\n"
                       "    destination_name TEXT NOT NULL,\n"
                       "    destination_path TEXT NOT NULL,\n"
                       "    mode TEXT NOT NULL,\n"
                       "    trigger TEXT NOT NULL,\n"
                       "    started_at REAL NOT NULL,\n"
                       "    ended_at REAL,\n"
                       "    result TEXT NOT NULL,\n"
                       "    bytes_transferred INTEGER NOT NULL DEFAULT 0,\n"
                       "    files_copied INTEGER NOT NULL DEFAULT 0,\n"
                       "    files_updated INTEGER NOT NULL DEFAULT 0,\n"
                       "    files_deleted INTEGER NOT NULL DEFAULT 0,\n"
                       "    error_summary TEXT,\n"
                       "    log_path TEXT,\n"
                       "    log_truncated INTEGER NOT NULL DEFAULT 0\n"
                       ");\n"
                       "CREATE INDEX idx_runs_started ON runs(started_at DESC);\n"
                       "CREATE INDEX idx_runs_job ON runs(job_id, started_at DESC);\n"
                       "CREATE INDEX idx_runs_result ON runs(result);\n"));
    // The journal mode is kept in the file, so a separate process reading it reports wal.
    QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal\n"));
    // The file holds the user's paths.
    QCOMPARE(test::permissionBits(path), 0600);
}

void tst_HistoryRepository::beginReplacesAndFinishCompletesOnlyTheEnd()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("begin.sqlite")), m_clock);
    BackupRunRecord started = run(1, QStringLiteral("Photos"), now.addMSecs(-1500), RunResult::running);
    started.mode = BackupMode::versioned;
    started.trigger = RunTrigger::schedule;
    started.errorSummary = QString(""); // empty, which is not the same as none
    // begin writes the whole row, and an empty error summary is read back as empty, not as absent.
    history.begin(started);
    QCOMPARE(history.fetch(10, 0), std::vector { started });

    started.jobName = QStringLiteral("Photos again");
    // A second begin with the same id replaces the row rather than adding another.
    history.begin(started);
    QCOMPARE(history.fetch(10, 0), std::vector { started });

    BackupRunRecord ended = started;
    ended.jobName = QStringLiteral("renamed later");
    ended.destinationPath = QStringLiteral("/elsewhere");
    ended.endedAt = now.addMSecs(250);
    ended.result = RunResult::failed;
    ended.bytesTransferred = 5'000'000'000;
    ended.filesCopied = 3;
    ended.filesUpdated = 2;
    ended.filesDeleted = 1;
    ended.errorSummary = QStringLiteral("Disk full");
    ended.logPath = QStringLiteral("/logs/run.log");
    ended.logTruncated = true;
    // update writes only the end of a run: result, end time, counts, error, log path and
    // truncation; the job name and destination path in ended are ignored and keep what begin
    // stored.
    history.update(ended);
    BackupRunRecord expected = ended;
    expected.jobName = started.jobName;
    expected.destinationPath = started.destinationPath;
    QCOMPARE(history.fetch(10, 0), std::vector { expected });

    // An update for an id that was never begun adds no row.
    history.update(run(99, QStringLiteral("unknown"), now));
    QCOMPARE(history.fetch(10, 0), std::vector { expected });
}

void tst_HistoryRepository::fetchFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::optional<RunResult>>("result");
    QTest::addColumn<std::optional<QUuid>>("jobID");
    QTest::addColumn<QStringList>("expected");

    const std::optional<RunResult> any;
    const std::optional<QUuid> allJobs;
    const QStringList everything { "A", "B", "C", "D", "E" };
    // Rows A to E start one to five minutes before now, so an unfiltered fetch lists them A to E,
    // newest first.
    QTest::newRow("no filters") << "" << any << allJobs << everything;
    QTest::newRow("blank query") << " \n\t " << any << allJobs << everything;
    QTest::newRow("job name, other case") << "PHOTOS" << any << allJobs << QStringList { "A", "C", "E" };
    QTest::newRow("source path") << "/srv" << any << allJobs << QStringList { "D" };
    QTest::newRow("destination name") << "nas" << any << allJobs << QStringList { "B", "C" };
    QTest::newRow("destination path") << "/remote" << any << allJobs << QStringList { "D" };
    QTest::newRow("error summary, other case") << "denied" << any << allJobs << QStringList { "B" };
    QTest::newRow("query trimmed") << "  full\n" << any << allJobs << QStringList { "C" };
    // "100%file" matches B's "100%_file" because '%' is read as a wildcard that also covers the
    // '_'.
    QTest::newRow("percent is a wildcard") << "100%file" << any << allJobs << QStringList { "B" };
    // "d_sk" matches "Disk" through the single-character wildcard: A and E in their destination
    // name, C in its error summary.
    QTest::newRow("underscore is a wildcard") << "d_sk" << any << allJobs << QStringList { "A", "C", "E" };
    QTest::newRow("no match") << "zzz" << any << allJobs << QStringList {};
    QTest::newRow("result") << "" << std::optional(RunResult::failed) << allJobs << QStringList { "B", "C" };
    QTest::newRow("job") << "" << any << std::optional(uuid(1)) << QStringList { "A", "C", "E" };
    QTest::newRow("result and job") << "" << std::optional(RunResult::failed) << std::optional(uuid(1))
                                    << QStringList { "C" };
    QTest::newRow("query, result and job") << "photos" << std::optional(RunResult::success)
                                           << std::optional(uuid(1)) << QStringList { "A", "E" };
}

void tst_HistoryRepository::fetchFilters()
{
    QFETCH(QString, query);
    QFETCH(std::optional<RunResult>, result);
    QFETCH(std::optional<QUuid>, jobID);
    QFETCH(QStringList, expected);

    struct Row {
        const char* name;
        const char* job;
        int jobNumber;
        const char* source;
        const char* destinationName;
        const char* destinationPath;
        RunResult result;
        const char* error;
    };
    const Row rows[] = {
        { "A", "Photos", 1, "/home/ana/Pictures", "Backup Disk", "/media/disk", RunResult::success, nullptr },
        { "B", "Documents", 2, "/home/ana/Docs", "NAS", "/mnt/nas/docs", RunResult::failed,
            "Permission DENIED on 100%_file" },
        { "C", "Photos", 1, "/home/ana/Pictures", "NAS", "/mnt/nas/pics", RunResult::failed, "Disk full" },
        { "D", "Music", 3, "/srv/music", "Cloud", "/remote/music", RunResult::cancelled, nullptr },
        { "E", "Photos restore", 1, "/home/ana/Pictures", "Backup Disk", "/media/disk", RunResult::success,
            nullptr },
    };
    HistoryRepository history(m_support.filePath(QStringLiteral("filters.sqlite")), m_clock);
    // The file keeps its name across data rows, so it is cleared before this row's runs are
    // written.
    history.clear();
    int age = 0;
    for (const Row& row : rows) {
        ++age;
        BackupRunRecord r = run(age, QString::fromUtf8(row.job), now.addSecs(-60 * age), row.result);
        r.jobID = uuid(row.jobNumber);
        r.sourcePath = QString::fromUtf8(row.source);
        r.destinationName = QString::fromUtf8(row.destinationName);
        r.destinationPath = QString::fromUtf8(row.destinationPath);
        if (row.error)
            r.errorSummary = QString::fromUtf8(row.error);
        // The log path carries the row's letter, since several rows share a job name.
        r.logPath = QString::fromUtf8(row.name); // names the row for the comparison below
        history.begin(r);
    }

    QStringList found;
    // A limit of 500 is larger than the five rows, so the filters alone decide what is returned.
    for (const auto& r : history.fetch(500, 0, query, result, jobID))
        found << r.logPath.value_or(QString());
    QCOMPARE(found, expected);
}

void tst_HistoryRepository::fetchPagesNewestFirst()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("pages.sqlite")), m_clock);
    // Run i starts i seconds after now, so the newest is 249 and pages of 120 hold 249 to 130, 129
    // to 10, and the last ten.
    for (int i = 0; i < 250; ++i)
        history.begin(run(i, QString::number(i), now.addSecs(i)));

    QStringList expected;
    for (int i = 249; i >= 0; --i)
        expected << QString::number(i);
    QCOMPARE(jobNames(history.fetch(120, 0)), expected.mid(0, 120));
    QCOMPARE(jobNames(history.fetch(120, 120)), expected.mid(120, 120));
    QCOMPARE(jobNames(history.fetch(120, 240)), expected.mid(240));
}

void tst_HistoryRepository::fetchByResultReachesPastTheNewestRuns_data()
{
    QTest::addColumn<RunResult>("result");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("expected");

    // 12,000 successes named by their start second, and seven failures, f0 the newest: f0 to f2 among the
    // newest 10,000 runs, f3 to f6 before them.
    const RunResult failed = RunResult::failed;
    QTest::newRow("all among the newest runs") << failed << 3 << 0 << QStringList { "f0", "f1", "f2" };
    QTest::newRow("a page among the newest runs") << failed << 2 << 1 << QStringList { "f1", "f2" };
    QTest::newRow("more than the newest runs hold")
        << failed << 5 << 0 << QStringList { "f0", "f1", "f2", "f3", "f4" };
    QTest::newRow("a page across their edge") << failed << 2 << 2 << QStringList { "f2", "f3" };
    QTest::newRow("a page past the last") << failed << 5 << 5 << QStringList { "f5", "f6" };
    // A limit of -1 returns every run of that result, here all seven failures.
    QTest::newRow("no limit") << failed << -1 << 0
                              << QStringList { "f0", "f1", "f2", "f3", "f4", "f5", "f6" };
    QTest::newRow("a common result") << RunResult::success << 3 << 1
                                     << QStringList { "11998", "11997", "11996" };
    QTest::newRow("a page deeper than the newest runs")
        << RunResult::success << 2 << 10'500 << QStringList { "1499", "1498" };
}

// Asked for one result alone, the newest runs are looked through before the rest: whatever is found there
// or not, the answer is the page of all the runs of that result, newest first.
void tst_HistoryRepository::fetchByResultReachesPastTheNewestRuns()
{
    QFETCH(RunResult, result);
    QFETCH(int, limit);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);

    const QString path = m_support.filePath(QStringLiteral("by-result.sqlite"));
    // The fixture is built only once per test program; later data rows reuse the file.
    if (!QFile::exists(path)) {
        {
            HistoryRepository created(path, m_clock);
        }
        addRuns(path, 12'000, QStringLiteral("i"), 0);
        HistoryRepository history(path, m_clock);
        // Half-second starts never tie with the whole-second successes, so newest-first order
        // between them is never ambiguous.
        const double failures[] = { 11'999.5, 11'500.5, 5'000.5, 1'000.5, 500.5, 100.5, 0.5 };
        for (int i = 0; i < int(std::size(failures)); ++i)
            history.begin(run(
                100'000 + i, QStringLiteral("f%1").arg(i), fromEpochSeconds(failures[i]), RunResult::failed));
    }
    HistoryRepository history(path, m_clock);
    QCOMPARE(jobNames(history.fetch(limit, offset, {}, result)), expected);
}

void tst_HistoryRepository::storedValuesReadTolerantly()
{
    const QString path = m_support.filePath(QStringLiteral("tolerant.sqlite"));
    {
        HistoryRepository created(path, m_clock);
    }
    const QString good = uuid(1).toString(QUuid::WithoutBraces).toUpper();
    // Of the five rows, only the last two have ids read back; the one that is no UUID, the one
    // with a trailing space and the one whose job id is in braces do not appear in the fetch
    // below.
    sqliteShell(path,
        QStringLiteral("INSERT INTO runs (id, job_id, job_name, source_path, destination_id, "
                       "destination_name, destination_path, mode, trigger, started_at, result, "
                       "log_truncated) VALUES "
                       "('not-a-uuid', '%1', 'bad id', '', '%1', '', '', 'mirror', 'manual', 3, "
                       "'success', 0), "
                       "('%1 ', '%1', 'id with more after it', '', '%1', '', '', 'mirror', 'manual', 4, "
                       "'success', 0), "
                       "('%1', '{%1}', 'job id in braces', '', '%1', '', '', 'mirror', 'manual', 5, "
                       "'success', 0), "
                       "('%2', '%1', 'odd values', '', '%1', '', '', 'turbo', 'cron', 2.25, "
                       "'exploded', 2), "
                       "('%3', '%1', 'lower-case ids', '', '%1', '', '', 'mirror', 'retry', 1, "
                       "'success', 1)")
            .arg(good, uuid(2).toString(QUuid::WithoutBraces).toUpper(),
                uuid(0xABCDEF).toString(QUuid::WithoutBraces).toLower()));

    HistoryRepository history(path, m_clock);
    BackupRunRecord odd;
    // Unknown mode and trigger words come back as a default record's values, the unknown result
    // "exploded" as failed, and a log_truncated of 2 as a default record's value.
    odd.id = uuid(2);
    odd.jobID = odd.destinationID = uuid(1);
    odd.jobName = QStringLiteral("odd values");
    // started_at is stored in seconds as a REAL, so 2.25 reads as 2,250 milliseconds after the
    // epoch.
    odd.startedAt = QDateTime::fromMSecsSinceEpoch(2250, Qt::UTC);
    odd.result = RunResult::failed;
    BackupRunRecord lowerCase = odd;
    lowerCase.id = uuid(0xABCDEF);
    lowerCase.jobName = QStringLiteral("lower-case ids");
    lowerCase.mode = BackupMode::mirror;
    lowerCase.trigger = RunTrigger::retry;
    lowerCase.startedAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    lowerCase.result = RunResult::success;
    lowerCase.logTruncated = true;
    // Newest first: 2.25 seconds before 1 second; neither row had an ended_at, so neither has an
    // end.
    QCOMPARE(history.fetch(10, 0), (std::vector { odd, lowerCase }));
}

void tst_HistoryRepository::statsCountOnlyTheirResults()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("stats.sqlite")), m_clock);
    QCOMPARE(history.stats(), HistoryStats {});

    int n = 0;
    // One run per RunResult case, each a minute after the one before, with 1000 bytes times its
    // position counted from one.
    for (const RunResult result : allCases<RunResult>()) {
        BackupRunRecord r = run(n, toString(result), now.addSecs(-3600 + 60 * n), result);
        r.bytesTransferred = 1000 * ++n;
        history.begin(r);
    }
    BackupRunRecord earlierSuccess = run(100, QStringLiteral("earlier"), now.addDays(-1));
    earlierSuccess.bytesTransferred = 5'000'000'000;
    history.begin(earlierSuccess);
    // A restore is a run and a success, but no backup: the last successful backup stays as it was.
    BackupRunRecord laterRestore = run(101, QStringLiteral("Docs restore"), now);
    laterRestore.trigger = RunTrigger::restore;
    laterRestore.bytesTransferred = 9;
    history.begin(laterRestore);

    // Bytes from every run are summed, whatever its result, the restore included.
    const qint64 bytes = 1000 * (1 + 2 + 3 + 4 + 5 + 6 + 7) + 5'000'000'000 + 9;
    // Nine runs in all: one per result case plus the earlier success and the restore. The last
    // success is the success case's start from the loop: the earlier success is a day older, and
    // the restore does not count as a backup.
    const HistoryStats expected { 9, 3, 1, bytes, now.addSecs(-3600 + 60 + 60) };
    QCOMPARE(history.stats(), expected);
}

// Every change is announced, so a view can follow the history without reading it again on a timer.
void tst_HistoryRepository::deleteAndClear()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("delete.sqlite")), m_clock);
    QSignalSpy added(&history, &HistoryRepository::rowAdded);
    QSignalSpy changed(&history, &HistoryRepository::rowChanged);
    QSignalSpy removed(&history, &HistoryRepository::rowRemoved);
    QSignalSpy cleared(&history, &HistoryRepository::rowsRemoved);
    for (int i = 0; i < 3; ++i)
        history.begin(run(i, QString::number(i), now.addSecs(i)));
    history.update(run(2, "2", now.addSecs(2)));
    // Announcements can arrive after the call returns, so the counts are waited for rather than
    // read at once.
    MV_TRY_COMPARE(added.size(), 3);
    QCOMPARE(added.at(1).at(0).toUuid(), uuid(1));
    MV_TRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toUuid(), uuid(2));

    history.deleteRun(uuid(1));
    history.deleteRun(uuid(42));
    QCOMPARE(jobNames(history.fetch(10, 0)), (QStringList { "2", "0" }));
    // Both deletions are announced, the one for uuid(42) too, although no row has that id; the
    // first announcement names uuid(1).
    MV_TRY_COMPARE(removed.size(), 2);
    QCOMPARE(removed.at(0).at(0).toUuid(), uuid(1));
    history.clear();
    QCOMPARE(history.fetch(10, 0).size(), 0u);
    MV_TRY_COMPARE(cleared.size(), 1);
}

void tst_HistoryRepository::deleteOlderThan_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("kept");
    const QStringList all { "recent", "at cutoff", "older" };
    QTest::newRow("0 keeps everything") << 0 << all;
    QTest::newRow("negative keeps everything") << -5 << all;
    QTest::newRow("90") << 90 << QStringList { "recent", "at cutoff" };
    QTest::newRow("1") << 1 << QStringList { "recent" };
}

void tst_HistoryRepository::deleteOlderThan()
{
    QFETCH(int, days);
    QFETCH(QStringList, kept);
    HistoryRepository history(m_support.filePath(QStringLiteral("age.sqlite")), m_clock);
    // The file is reused across data rows, so it is emptied before the three runs are written.
    history.clear();
    history.begin(run(1, QStringLiteral("recent"), now.addSecs(-3600)));
    // A run exactly 90 days old is kept by a 90-day deletion; one a second older is removed.
    history.begin(run(2, QStringLiteral("at cutoff"), now.addDays(-90)));
    history.begin(run(3, QStringLiteral("older"), now.addDays(-90).addSecs(-1)));

    // Reads do not wait for a deletion by age: its end is announced.
    QSignalSpy removed(&history, &HistoryRepository::rowsRemoved);
    history.deleteOlderThan(days);
    // For zero or negative days nothing is deleted and no end is waited for.
    if (days > 0)
        MV_TRY_COMPARE(removed.size(), 2); // the clearing's, then this one's
    QCOMPARE(jobNames(history.fetch(10, 0)), kept);
}

// A row the program could not end reads interrupted at the next opening, and says where to look: the log
// when the run had one, else only that the program stopped.
void tst_HistoryRepository::openingRepairsRunsLeftRunning()
{
    const QString path = m_support.filePath(QStringLiteral("orphans.sqlite"));
    const BackupRunRecord finished = run(1, QStringLiteral("finished"), now.addSecs(-600));
    BackupRunRecord logged = run(3, QStringLiteral("logged"), now.addSecs(-200), RunResult::running);
    logged.logPath = QStringLiteral("/home/ana/Logs/logged.log");
    {
        HistoryRepository crashed(path, m_clock);
        crashed.begin(finished);
        crashed.begin(run(2, QStringLiteral("left running"), now.addSecs(-300), RunResult::running));
        crashed.begin(logged);
    }
    // The repair happens at the next opening, and the end it writes is the new clock's now, an
    // hour after the crash.
    test::ManualClock nextStart(now.addSecs(3600));
    HistoryRepository history(path, nextStart);

    BackupRunRecord repaired = run(2, QStringLiteral("left running"), now.addSecs(-300), RunResult::running);
    repaired.result = RunResult::interrupted;
    repaired.endedAt = nextStart.now();
    repaired.errorSummary = QStringLiteral("Marrowvale stopped before this run ended.");
    logged.result = RunResult::interrupted;
    logged.endedAt = nextStart.now();
    logged.errorSummary
        = QStringLiteral("Marrowvale stopped before this run ended. Its log lists what was done.");
    // The finished run is left as it was; the two repaired runs differ only in their error
    // summary, which points to the log where there is one.
    QCOMPARE(history.fetch(10, 0), (std::vector { logged, repaired, finished }));
}

void tst_HistoryRepository::csvMatchesGoldenFile()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("csv.sqlite")), m_clock);
    BackupRunRecord photos = run(1, QStringLiteral("Photos, 2026"), now.addSecs(-3600));
    photos.destinationName = QStringLiteral("not the path");
    photos.endedAt = photos.startedAt.addMSecs(330'500);
    photos.bytesTransferred = 1'234'567;
    photos.filesCopied = 10;
    photos.filesUpdated = 2;
    photos.filesDeleted = 1;
    BackupRunRecord docs = run(2, QStringLiteral("Docs"), now.addSecs(-7200), RunResult::failed);
    // Among the exported values are a comma, double quotes, a line feed and a carriage return, so
    // the CSV's quoting is checked against the golden file.
    docs.errorSummary = QStringLiteral("rsync said \"no space\", stopped");
    BackupRunRecord notes = run(3, QStringLiteral("Notes"), now.addSecs(-10800), RunResult::failed);
    notes.errorSummary = QStringLiteral("line one\nline two");
    BackupRunRecord mail = run(4, QStringLiteral("Mail"), now.addSecs(-14400), RunResult::cancelled);
    mail.errorSummary = QStringLiteral("first\rsecond");
    for (const auto& r :
        { photos, docs, notes, mail, run(5, "Music", now.addSecs(-18000), RunResult::running) })
        history.begin(r);

    // The golden file is found through MV_SOURCE_DIR; an empty read means the file was not found,
    // which is checked before the comparison.
    const QByteArray golden = test::TempDir::read(
        qEnvironmentVariable("MV_SOURCE_DIR") + QStringLiteral("/tests/model/fixtures/history.csv"));
    QVERIFY(!golden.isEmpty());
    QCOMPARE(history.exportCSV().toUtf8(), golden);

    const QString file = history.exportCSVFile();
    // The file is written into the support folder, named after the local time to the minute,
    // readable and writable by the owner alone.
    QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(m_support.path()).absoluteFilePath());
    QCOMPARE(QFileInfo(file).fileName(),
        QStringLiteral("Marrowvale-history-%1.csv").arg(now.toLocalTime().toString("yyyy-MM-dd-HHmm")));
    QCOMPARE(test::TempDir::read(file), golden);
    QCOMPARE(test::permissionBits(file), 0600);
}

void tst_HistoryRepository::csvHoldsTheNewest10000Rows()
{
    const QString path = m_support.filePath(QStringLiteral("csv-many.sqlite"));
    {
        HistoryRepository created(path, m_clock);
    }
    // Rows named 0 to 10002, each started one second after the one before.
    addRuns(path, 10'003, QStringLiteral("i"), 0);

    HistoryRepository history(path, m_clock);
    const QStringList lines = history.exportCSV().split(u'\n');
    // Header plus 10,000 rows is 10,001 lines, so the export has no line break after its last row.
    QCOMPARE(lines.size(), 10'001);
    // The newest row, 10002, comes first and the last kept is 3: rows 0, 1 and 2, the three
    // oldest, are left out.
    QVERIFY(lines[1].startsWith(QStringLiteral("10002,")));
    QVERIFY(lines.last().startsWith(QStringLiteral("3,")));
}

void tst_HistoryRepository::unusablePathFallsBackToMemory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("not a database") << "text";
    QTest::newRow("damaged database") << "damaged";
    QTest::newRow("read-only file") << "read-only";
    // SQLite would take these for a new database and write over them.
    QTest::newRow("one byte") << "one byte";
    QTest::newRow("511 bytes with the header") << "511 bytes";
}

void tst_HistoryRepository::unusablePathFallsBackToMemory()
{
    QFETCH(QString, kind);
    const test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (kind == "folder") {
        dir.mkdir(QStringLiteral("history.sqlite"));
    } else if (kind == "text") {
        dir.write(QStringLiteral("history.sqlite"), "job,source\nPhotos,/home/ana\n");
    } else if (kind == "damaged") {
        sqliteShell(path, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
        QByteArray bytes = test::TempDir::read(path);
        // Bytes 100 to 199, just past the file's header, are overwritten so the file still looks
        // like a database but cannot be read as one.
        bytes.replace(100, 100, QByteArray(100, '\xff'));
        dir.write(QStringLiteral("history.sqlite"), bytes);
    } else if (kind == "one byte") {
        dir.write(QStringLiteral("history.sqlite"), "x");
    } else if (kind == "511 bytes") {
        // Sixteen bytes of the SQLite header followed by zeros, 511 bytes in all.
        dir.write(
            QStringLiteral("history.sqlite"), QByteArray("SQLite format 3\0", 16) + QByteArray(495, '\0'));
    } else {
        // SQLite opens a file it may not write read-only without a word: every run would then go unrecorded.
        if (::geteuid() != 0)
            QSKIP("opening the file as another user needs root");
        {
            HistoryRepository earlier(path, m_clock);
        }
        // The file is handed to another user id; read bits only for owner and others leave it
        // read-only for that id.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        // 0x7777 sets every Qt permission flag for owner, user, group and others, so the other
        // user id can reach the folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    }
    const QByteArray before = QFileInfo(path).isFile() ? test::TempDir::read(path) : QByteArray();

    {
        // setresuid keeps root as the saved id, so the test can become root again after opening
        // the file as the other user.
        if (kind == "read-only" && ::setresuid(65534, 65534, 0) != 0)
            QFAIL("cannot become an ordinary user");
        HistoryRepository history(path, m_clock);
        QSignalSpy warned(&history, &HistoryRepository::storageWarningChanged);
        // Any answer comes after the file was opened.
        QCOMPARE(history.stats(), HistoryStats {});
        if (kind == "read-only" && ::setresuid(0, 0, 0) != 0)
            qFatal("cannot become root again");
        MV_TRY_COMPARE(warned.size(), 1);
        QVERIFY(history.storageWarning().startsWith(
            QStringLiteral("The run history “%1” could not be opened: ").arg(path)));
        QVERIFY(history.storageWarning().endsWith(QStringLiteral(
            "Nothing was written to it; runs are recorded in memory until Marrowvale quits.")));

        history.begin(run(1, QStringLiteral("kept in memory"), now, RunResult::running));
        history.update(run(1, QStringLiteral("kept in memory"), now, RunResult::success));
        QCOMPARE(history.fetch(10, 0), std::vector { run(1, QStringLiteral("kept in memory"), now) });
        QCOMPARE(history.stats().totalRuns, 1);
    }
    // Nothing beside the file is left behind: no journal, no WAL file, no backlog.
    QCOMPARE(QFileInfo(path).isDir(), kind == "folder");
    if (kind != "folder")
        QCOMPARE(test::TempDir::read(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList { "history.sqlite" });
}

// A history whose damage is past its first page, in a page or only in an index that no longer matches its
// table: the check at the start finds it, the file is left byte for byte as it was, and runs go on being
// recorded in memory.
void tst_HistoryRepository::damagedFileIsLeftAsItIs_data()
{
    QTest::addColumn<QString>("damage");
    // Whether only the whole check finds it; a damaged last page shows as the file opens.
    QTest::addColumn<bool>("foundByTheCheck");
    QTest::newRow("a damaged page") << "page" << false;
    QTest::newRow("an index of another column") << "index column" << true;
    // An index missing one row hides that row from every page read through it, and SQLite's quick check
    // does not compare an index with its table.
    QTest::newRow("an index missing a row") << "index entry" << true;
}

void tst_HistoryRepository::damagedFileIsLeftAsItIs()
{
    QFETCH(QString, damage);
    QFETCH(bool, foundByTheCheck);
    const test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        HistoryRepository history(path, m_clock);
        for (int i = 0; i < 500; ++i)
            history.begin(run(i, QStringLiteral("run %1").arg(i), now.addSecs(i)));
    }
    if (damage == "page") {
        constexpr qsizetype pageSize = 4096;
        QByteArray bytes = test::TempDir::read(path);
        QVERIFY(bytes.size() > 4 * pageSize);
        // The last 4096-byte page is overwritten; the size check first makes sure the file has
        // more than four such pages.
        bytes.replace(bytes.size() - pageSize, pageSize, QByteArray(pageSize, '\xff'));
        dir.write(QStringLiteral("history.sqlite"), bytes);
    } else if (damage == "index column") {
        // The stored schema text now names another column, so the index's contents no longer match
        // what it claims to index.
        sqliteShell(path,
            QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE INDEX "
                           "idx_runs_result ON runs(job_name)' WHERE name='idx_runs_result';"));
    } else {
        // The index is rebuilt without the row of "run 7", then declared whole again.
        sqliteShell(path,
            QStringLiteral("DROP INDEX idx_runs_started; CREATE INDEX idx_runs_started ON "
                           "runs(started_at DESC) WHERE job_name <> 'run 7'; PRAGMA writable_schema=ON; "
                           "UPDATE sqlite_master SET sql='CREATE INDEX idx_runs_started ON "
                           "runs(started_at DESC)' WHERE name='idx_runs_started';"));
        QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok\n"));
        // The quick check finds nothing wrong, yet a read through the index sees 499 of the 500
        // rows.
        QCOMPARE(sqliteShell(path,
                     QStringLiteral("SELECT count(*) FROM runs NOT INDEXED; SELECT count(*) FROM (SELECT "
                                    "id FROM runs ORDER BY started_at DESC LIMIT 1000);")),
            QStringLiteral("500\n499\n"));
    }
    const QByteArray before = test::TempDir::read(path);

    {
        // The check is held while a run is recorded: its rows wait in the file's log, and go to memory with
        // the history once the check finds the damage.
        readHold.armed = foundByTheCheck;
        HistoryRepository history(path, m_clock);
        QSignalSpy warned(&history, &HistoryRepository::storageWarningChanged);
        QSignalSpy added(&history, &HistoryRepository::rowAdded);
        // Waits up to ten minutes for the check to be stopped before writing the run.
        if (foundByTheCheck)
            QVERIFY(readHold.holding.tryAcquire(1, 600'000));
        history.begin(run(900, QStringLiteral("kept in memory"), now, RunResult::running));
        // The run is announced while the check is still held, before the damage is known.
        MV_TRY_COMPARE(added.size(), 1);
        if (foundByTheCheck)
            readHold.released.release();
        MV_TRY_COMPARE(warned.size(), 1);
        QCOMPARE(history.storageWarning(),
            QStringLiteral("The run history “%1” could not be opened: database disk image is malformed. "
                           "Nothing was written to it; runs are recorded in memory until Marrowvale quits.")
                .arg(path));
        history.update(run(900, QStringLiteral("kept in memory"), now, RunResult::success));
        // Only the run written during the check is listed: none of the file's 500 runs is read
        // into memory.
        QCOMPARE(history.fetch(10, 0), std::vector { run(900, QStringLiteral("kept in memory"), now) });
        QCOMPARE(history.stats().totalRuns, 1);
    }
    QCOMPARE(test::TempDir::read(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList { "history.sqlite" });
}

// A long history's check does not hold a run's rows: they are written at once into the file's log, the
// file itself untouched until the check passes, and reach the file after it.
void tst_HistoryRepository::runsAreWrittenWhileTheFileIsChecked()
{
    const test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        HistoryRepository history(path, m_clock);
        history.begin(run(1, QStringLiteral("earlier"), now.addDays(-1)));
    }
    const QByteArray before = test::TempDir::read(path);

    readHold.armed = true;
    // Held in a unique_ptr so it can be destroyed before the files in the folder are counted.
    auto history = std::make_unique<HistoryRepository>(path, m_clock);
    QSignalSpy changed(history.get(), &HistoryRepository::rowChanged);
    QVERIFY(readHold.holding.tryAcquire(1, 600'000));
    history->begin(run(2, QStringLiteral("during the check"), now, RunResult::running));
    history->update(run(2, QStringLiteral("during the check"), now));
    MV_TRY_COMPARE(changed.size(), 1);
    QCOMPARE(jobNames(history->fetch(10, 0)), (QStringList { "during the check", "earlier" }));
    // The file's own bytes are unchanged while the check is held: the new rows are only in its
    // log.
    QCOMPARE(test::TempDir::read(path), before);

    // Deleting by age waits for the check to pass.
    QSignalSpy removed(history.get(), &HistoryRepository::rowsRemoved);
    history->deleteOlderThan(365);
    readHold.released.release();
    MV_TRY_COMPARE(removed.size(), 1);
    // Closing the history writes the log back into the file and removes the log files, leaving
    // only history.sqlite.
    history.reset();
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList { "history.sqlite" });
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT job_name, result FROM runs ORDER BY started_at")),
        QStringLiteral("earlier|success\nduring the check|success\n"));
}

void tst_HistoryRepository::callsFromManyThreads()
{
    HistoryRepository history(m_support.filePath(QStringLiteral("threads.sqlite")), m_clock);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&history, t] {
            for (int i = 0; i < 100; ++i) {
                // Each thread uses its own hundred ids, t * 100 + i, so the 400 begins never
                // replace one another.
                history.begin(run(t * 100 + i, QStringLiteral("run"), now.addSecs(i)));
                history.stats();
            }
        });
    }
    // Every thread is joined before history leaves scope, since each holds a reference to it.
    for (auto& writer : writers)
        writer.join();
    QCOMPARE(history.stats().totalRuns, 400);
}

// A view's long read neither holds a run's rows nor is disturbed by them: the rows reach the file while the
// read is still under way, and the read answers for the history as it was asked.
void tst_HistoryRepository::writesGoOnWhileAReadIsHeld()
{
    const QString path = m_support.filePath(QStringLiteral("held.sqlite"));
    HistoryRepository history(path, m_clock);
    history.begin(run(1, QStringLiteral("before"), now));
    QCOMPARE(history.fetch(10, 0).size(), 1u);
    QSignalSpy changed(&history, &HistoryRepository::rowChanged);

    readHold.armed = true;
    const QFuture<std::vector<BackupRunRecord>> reading = history.fetchAsync(10, 0);
    QVERIFY(readHold.holding.tryAcquire(1, 600'000));
    history.begin(run(2, QStringLiteral("during"), now.addSecs(1), RunResult::running));
    history.update(run(2, QStringLiteral("during"), now.addSecs(1)));
    MV_TRY_COMPARE(changed.size(), 1);
    // The sqlite3 shell, a separate process, already sees the new run in the file while the held
    // read is still open.
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT job_name, result FROM runs ORDER BY started_at")),
        QStringLiteral("before|success\nduring|success\n"));
    QVERIFY(!reading.isFinished());

    readHold.released.release();
    // The held read answers from the history as it was when it began, without the run written
    // meanwhile.
    QCOMPARE(jobNames(reading.result()), QStringList { "before" });
    QCOMPARE(jobNames(history.fetch(10, 0)), (QStringList { "during", "before" }));
}

// Deleting a long history goes in short transactions: a run that starts meanwhile is written between two
// of them, long before the deletion ends, and only the rows there were when it was asked go. A view's read
// does not wait for a deletion by age, only for the clearing that the person asked for.
void tst_HistoryRepository::longDeletionsLetRunsIn_data()
{
    QTest::addColumn<bool>("byAge");
    QTest::newRow("older than 90 days") << true;
    QTest::newRow("clear") << false;
}

void tst_HistoryRepository::longDeletionsLetRunsIn()
{
    QFETCH(bool, byAge);
    // Each data row has its own copy, named after byAge, so the two rows never share a file.
    const QString path = copyOfAYearOfRuns(QStringLiteral("long-%1.sqlite").arg(byAge));

    HistoryRepository history(path, m_clock);
    QStringList order;
    // Each announcement appends a word, so order records the order in which the events arrived.
    connect(&history, &HistoryRepository::rowAdded, this, [&] { order << "added"; });
    connect(&history, &HistoryRepository::rowsRemoved, this, [&] { order << "removed"; });
    if (byAge)
        history.deleteOlderThan(90);
    else
        history.clear();
    // The run starts an hour before now, inside the 90 days, so neither deletion removes it: only
    // rows present when the deletion was asked go.
    history.begin(run(900000, QStringLiteral("during"), now.addSecs(-3600), RunResult::running));
    history.fetchAsync(1, 0).then(this, [&](std::vector<BackupRunRecord>) { order << "answered"; });

    // Waits up to two minutes for the three events: the run added, the deletion ended, the read
    // answered.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 120'000);
    QCOMPARE(order.first(), QStringLiteral("added"));
    // A deletion by age ends after the read has answered; a clearing ends before the read answers.
    QCOMPARE(order.last(), byAge ? QStringLiteral("removed") : QStringLiteral("answered"));
    // Every row of the year-old fixture is gone, and only the run written during the deletion
    // remains.
    QCOMPARE(jobNames(history.fetch(10, 0)), QStringList { "during" });
}

// At quit the history is drained without holding the caller: the drain answers once every read and write
// asked before it is done, so that what a quit records is in the file before the process ends.
void tst_HistoryRepository::drainFinishesWhatWasAskedWithoutWaiting()
{
    const QString path = m_support.filePath(QStringLiteral("drain.sqlite"));
    HistoryRepository history(path, m_clock);
    readHold.armed = true;
    const QFuture<std::vector<BackupRunRecord>> reading = history.fetchAsync(10, 0);
    QVERIFY(readHold.holding.tryAcquire(1, 600'000));
    history.begin(run(1, QStringLiteral("cancelled at quit"), now, RunResult::running));
    history.update(run(1, QStringLiteral("cancelled at quit"), now, RunResult::cancelled));

    const QFuture<void> drained = history.drain();
    // The held read is asked before the drain, so the drain cannot finish while the read is held.
    QVERIFY(!drained.isFinished());
    readHold.released.release();
    MV_TRY_VERIFY(drained.isFinished());
    // When the drain finishes, the read asked before it has also finished.
    QVERIFY(reading.isFinished());
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT job_name, result FROM runs")),
        QStringLiteral("cancelled at quit|cancelled\n"));
}

// A deletion by age still under way at quit stops where it is, the rest left for the next launch, while a
// run's rows asked for after it are still written.
void tst_HistoryRepository::drainStopsADeletionByAge()
{
    const QString path = copyOfAYearOfRuns(QStringLiteral("drain-deleting.sqlite"));

    HistoryRepository history(path, m_clock);
    history.deleteOlderThan(90);
    // The run is asked for after the deletion, yet it is written although the deletion stops.
    history.begin(run(900000, QStringLiteral("during"), now, RunResult::cancelled));
    const QFuture<void> drained = history.drain();
    QTRY_VERIFY_WITH_TIMEOUT(drained.isFinished(), 120'000);
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT count(*) FROM runs WHERE job_name = 'during'")),
        QStringLiteral("1\n"));
    // Some of the old rows are still in the file after the drain: the deletion stopped before it
    // was done.
    QVERIFY(sqliteShell(path, QStringLiteral("SELECT count(*) FROM runs WHERE job_name = 'old'"))
                .trimmed()
                .toInt()
        > 0);
}

// A run that ends while the history's disk is full keeps its row's end, and one that begins and ends then
// keeps its whole row: both are written once there is room again, at the next try or at the next launch,
// and neither is taken for a run Marrowvale stopped. Meanwhile the warning says so, once.
void tst_HistoryRepository::rowsThatFindTheDiskFullAreKept_data()
{
    QTest::addColumn<QString>("room"); // when there is room again
    QTest::newRow("later in the session") << "later";
    QTest::newRow("at the next launch") << "next launch";
    QTest::newRow("only after the next launch") << "after the next launch";
}

void tst_HistoryRepository::rowsThatFindTheDiskFullAreKept()
{
    QFETCH(QString, room);
    if (!m_canMount)
        QSKIP("a full disk needs a mount");
    const test::TempDir dir;
    // A 1 MiB tmpfs over the test folder, open to the owner alone, so the disk can be filled
    // without touching any other file system.
    auto disk = test::Mount::tmpfs(dir.path(), "size=1m,mode=0700");
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // The file left by fill(); removing it gives the disk room again.
    const QString filler = dir.filePath(QStringLiteral(".filler"));
    BackupRunRecord ended = run(1, QStringLiteral("Docs"), now);
    ended.bytesTransferred = 5'000'000'000;
    ended.filesCopied = 4000;
    ended.errorSummary = QStringLiteral("Some source files changed while copying.");
    ended.logPath = dir.filePath(QStringLiteral("Logs/docs.log"));
    BackupRunRecord whole = run(2, QStringLiteral("Photos"), now.addSecs(60), RunResult::failed);
    // Turns a record back into the state it had when begun: running, with no end.
    const auto running = [](BackupRunRecord record) {
        record.result = RunResult::running;
        record.endedAt.reset();
        return record;
    };
    const QString warning = QStringLiteral("The run history “%1” could not be written: database or disk is "
                                           "full. Backups still run, and what they do is recorded as soon as "
                                           "the history can be written again.")
                                .arg(path);
    // Newest first: the run begun and ended while the disk was full, then the one whose end
    // waited.
    const std::vector<BackupRunRecord> recorded { whole, ended };
    {
        HistoryRepository history(path, m_clock);
        QSignalSpy warned(&history, &HistoryRepository::storageWarningChanged);
        QSignalSpy added(&history, &HistoryRepository::rowAdded);
        QSignalSpy changed(&history, &HistoryRepository::rowChanged);
        history.begin(running(ended));
        QCOMPARE(history.fetch(10, 0), std::vector { running(ended) });
        MV_TRY_COMPARE(added.size(), 1);
        // Once the disk is full, the end of the first run and the whole second run cannot be
        // written, and fetch still shows only the first run as begun.
        disk.fill();
        history.update(ended);
        history.begin(running(whole));
        history.update(whole);
        QCOMPARE(history.fetch(10, 0), std::vector { running(ended) });
        QCOMPARE(history.storageWarning(), warning);
        MV_TRY_COMPARE(warned.size(), 1);
        QCoreApplication::processEvents(); // the next try is set
        // A try while the disk is still full changes nothing, and is not told again.
        m_clock.advance(30s);
        QCOMPARE(history.fetch(10, 0), std::vector { running(ended) });
        QCoreApplication::processEvents();
        QCOMPARE(warned.size(), 1);
        // Still only the first run's begin has been announced.
        QCOMPARE(added.size() + changed.size(), 1);
        // Otherwise the quit finds the disk still full.
        if (room == "later") {
            QVERIFY(QFile::remove(filler));
            m_clock.advance(30s);
            // Once there is room, the next try writes both kept rows and clears the warning, which
            // is announced a second time.
            QCOMPARE(history.fetch(10, 0), recorded);
            QCOMPARE(history.storageWarning(), QString());
            MV_TRY_COMPARE(warned.size(), 2);
            MV_TRY_COMPARE(added.size(), 2);
            MV_TRY_COMPARE(changed.size(), 1);
        }
    }
    // Room is given back only after the first history is closed, so its kept rows wait for the
    // next opening.
    if (room == "next launch")
        QVERIFY(QFile::remove(filler));
    if (room != "later") {
        HistoryRepository history(path, m_clock);
        if (room == "after the next launch") {
            // The disk is still full at this opening, so only the first run's begin is in the
            // file, the warning is back, and the first run is not repaired as interrupted.
            QCOMPARE(history.fetch(10, 0), std::vector { running(ended) });
            QCOMPARE(history.storageWarning(), warning);
            QCoreApplication::processEvents(); // the next try is set
            QVERIFY(QFile::remove(filler));
            m_clock.advance(30s);
        }
        // Neither kept run reads as interrupted: the first keeps its real end and the second its
        // whole row.
        QCOMPARE(history.fetch(10, 0), recorded);
        QCOMPARE(history.storageWarning(), QString());
    }
    // The room set aside for them is given back once they are written.
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("history.sqlite-backlog") }), QStringList());
}

// Rows kept by an earlier process that cannot be read (the file is not one the history wrote, or a link
// another program planted, which is not followed) are told; the runs left running are marked as usual.
void tst_HistoryRepository::anUnreadableBacklogIsTold_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not the history's") << "text"
                                       << "it holds no runs the history kept";
    QTest::newRow("a link") << "link"
                            << "Too many levels of symbolic links";
}

void tst_HistoryRepository::anUnreadableBacklogIsTold()
{
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    const test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QString backlog = path + QStringLiteral("-backlog");
    {
        HistoryRepository crashed(path, m_clock);
        crashed.begin(run(1, QStringLiteral("left running"), now, RunResult::running));
    }
    const QString target = dir.write(QStringLiteral("elsewhere"), "[{\"id\": 1}]");
    // The backlog the earlier history may have left is removed first, so the planted file or link
    // is the only one there.
    QFile::remove(backlog);
    if (planted == "link")
        QVERIFY(QFile::link(target, backlog));
    else
        dir.write(QStringLiteral("history.sqlite-backlog"), "job,source\n");

    HistoryRepository history(path, m_clock);
    // Even though the backlog cannot be read, the run left running is marked interrupted as at any
    // opening.
    QCOMPARE(history.fetch(10, 0).at(0).result, RunResult::interrupted);
    QCOMPARE(history.storageWarning(),
        QStringLiteral("The runs Marrowvale could not record earlier, kept in “%1”, could not be read: %2. "
                       "Their rows may show them as stopped before they ended.")
            .arg(backlog, reason));
    history.begin(run(2, QStringLiteral("next"), now.addSecs(60), RunResult::running));
    history.update(run(2, QStringLiteral("next"), now.addSecs(60)));
    QCOMPARE(history.fetch(10, 0).at(0).result, RunResult::success);
    // The link's target is left as it was: it was neither followed nor overwritten.
    QCOMPARE(test::TempDir::read(target), QByteArray("[{\"id\": 1}]"));
}

QTEST_GUILESS_MAIN(tst_HistoryRepository)
#include "tst_HistoryRepository.moc"

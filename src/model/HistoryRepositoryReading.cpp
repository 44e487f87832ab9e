/*
 * Answers reads of the run history off the calling thread. Each ...Async method starts a shared
 * QPromise, queues a task on m_threads.read that runs its query through withStatement and fills
 * the promise, and returns the promise's future. The blocking fetch(), stats() and exportCSVFile()
 * wait on those futures. The filtered records() chooses between the recent-window query and the
 * full query, and the other records() overload turns a query's rows into records.
 */
#include "model/HistoryRepository.h"

#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/FileSystemError.h"
#include "model/HistoryCsv.h"
#include "model/HistorySql.h"
#include "model/SqlStatement.h"

#include <QDir>
#include <QPromise>

#include <algorithm>

namespace mv {

namespace {

// Caps a CSV export at the newest 10,000 runs by start time, and caps how much records() reserves
// up front.
constexpr int exportLimit = 10'000;

} // namespace

QFuture<std::vector<BackupRunRecord>> HistoryRepository::fetchAsync(
    int limit, int offset, QString query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    // Held by a shared pointer because the queued task runs after this call returns and must still
    // reach the promise.
    auto promise = std::make_shared<QPromise<std::vector<BackupRunRecord>>>();
    promise->start();
    m_threads.read([this, promise, limit, offset, query, result, jobID] {
        promise->addResult(records(limit, offset, query, result, jobID));
        promise->finish();
    });
    return promise->future();
}

QFuture<std::optional<BackupRunRecord>> HistoryRepository::fetchRunAsync(
    QUuid id, QString query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    auto promise = std::make_shared<QPromise<std::optional<BackupRunRecord>>>();
    promise->start();
    m_threads.read([this, promise, id, query, result, jobID] {
        std::optional<BackupRunRecord> found;
        withStatement(
            Role::reading, HistorySql::fetchRun(id, query, result, jobID), [&](SqlStatement& statement) {
                // A run whose identifiers record() cannot read counts as not found, the same as no
                // matching row.
                found = statement.next() ? HistorySql::record(statement) : std::nullopt;
            });
        promise->addResult(found);
        promise->finish();
    });
    return promise->future();
}

std::vector<BackupRunRecord> HistoryRepository::records(
    int limit, int offset, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    // Through the index of results, every run of a common result is looked up to be sorted: a long
    // history's failures took a fifth of a second of a core for the support report's newest five. The
    // newest runs hold what is asked for unless that result is rare, so they are looked through first.
    if (result && !jobID && query.trimmed().isEmpty() && limit > 0 && offset >= 0
        && offset <= HistorySql::recentWindow - limit) {
        // The guard keeps offset plus limit inside the window without adding them: limit 5 and
        // offset 0 pass, since 0 <= 9,995, while limit 5 and offset 9,996 do not.
        std::vector<BackupRunRecord> recent = records(HistorySql::fetchRecent(limit, offset, *result), limit);
        // Fewer rows than asked means the window may not hold the whole page. That happens with a
        // rare result or with rows record() skipped, and the full query answers instead.
        if (recent.size() == std::size_t(limit))
            return recent;
    }
    return records(HistorySql::fetch(limit, offset, query, result, jobID), limit);
}

std::vector<BackupRunRecord> HistoryRepository::records(const SqlQuery& select, int limit)
{
    std::vector<BackupRunRecord> records;
    withStatement(Role::reading, select, [&](SqlStatement& statement) {
        records.clear();
        // A negative limit reserves nothing, and any limit above exportLimit reserves only
        // exportLimit.
        records.reserve(std::clamp(limit, 0, exportLimit));
        while (statement.next()) {
            // Rows with an unreadable identifier are left out, so fewer than limit records can
            // come back.
            if (auto r = HistorySql::record(statement))
                records.push_back(std::move(*r));
        }
    });
    return records;
}

QFuture<HistoryStats> HistoryRepository::statsAsync()
{
    auto promise = std::make_shared<QPromise<HistoryStats>>();
    promise->start();
    m_threads.read([this, promise] {
        HistoryStats stats;
        withStatement(Role::reading, HistorySql::stats(), [&](SqlStatement& statement) {
            stats = {};
            if (!statement.next())
                return;
            stats.totalRuns = statement.int64(0);
            stats.successRuns = statement.int64(1);
            stats.failedRuns = statement.int64(2);
            stats.totalBytes = statement.int64(3);
            // MAX gives null when no run counts as a last success, and lastSuccess then stays
            // unset.
            if (!statement.isNull(4))
                stats.lastSuccess = fromEpochSeconds(statement.real(4));
        });
        promise->addResult(stats);
        promise->finish();
    });
    return promise->future();
}

std::vector<BackupRunRecord> HistoryRepository::fetch(
    int limit, int offset, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    // Blocks the caller until the reading thread has answered.
    return fetchAsync(limit, offset, query, result, jobID).result();
}

HistoryStats HistoryRepository::stats()
{
    return statsAsync().result();
}

QString HistoryRepository::exportCSV()
{
    return HistoryCsv::format(fetch(exportLimit, 0));
}

QFuture<QString> HistoryRepository::exportCSVFileAsync()
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // The name comes from the clock on the calling thread, in local time to the minute, so two
    // exports in the same minute get the same path.
    const QString name = QStringLiteral("Marrowvale-history-%1.csv")
                             .arg(m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")));
    m_threads.read([this, promise, name] {
        try {
            AppPaths::ensureDirectories();
            const QString path = QDir(AppPaths::supportDirectory()).filePath(name);
            AtomicFile::writeOwn(path, HistoryCsv::format(records(exportLimit, 0, {}, {}, {})).toUtf8());
            promise->addResult(path);
        } catch (const FileSystemError&) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return promise->future();
}

QString HistoryRepository::exportCSVFile()
{
    // result() rethrows a FileSystemError that the task stored.
    return exportCSVFileAsync().result();
}

} // namespace mv

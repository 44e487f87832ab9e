/*
 * Builds the SQL text and bound values for each read and write of the runs table, and turns a
 * selected row back into a BackupRunRecord. Every select lists the columns in one order, so
 * record() reads them by position. filterClause() appends its values in the order its placeholders
 * appear, and any LIMIT and OFFSET values come after them. Times are stored as REAL epoch seconds
 * and enums as text names, which are read back with fallbacks when a name is unknown.
 */
#include "model/HistorySql.h"

#include "model/UuidText.h"

#include <algorithm>

namespace mv::HistorySql {

namespace {

// This order must match both the order of begin()'s values and the positions 0 to 18 that record()
// reads, so the three change together.
constexpr char columns[]
    = "id, job_id, job_name, source_path, destination_id, destination_name, destination_path,\n"
      "mode, trigger, started_at, ended_at, result, bytes_transferred, files_copied,\n"
      "files_updated, files_deleted, error_summary, log_path, log_truncated";

// SQLite's LIKE already ignores the case of ASCII letters, and only of those, exactly as LOWER() folds them;
// leaving LOWER() out gives the same rows and makes a search that reads the whole table about twice as fast.
constexpr char searchCondition[] = "(job_name LIKE ? OR source_path LIKE ?\n"
                                   " OR destination_name LIKE ? OR destination_path LIKE ?\n"
                                   " OR COALESCE(error_summary,'') LIKE ?)";

// An absent value binds SQL NULL.
SqlValue optionalText(const std::optional<QString>& text)
{
    return text ? SqlValue(*text) : SqlValue(nullptr);
}

SqlValue optionalDate(const std::optional<QDateTime>& date)
{
    return date ? SqlValue(toEpochSeconds(*date)) : SqlValue(nullptr);
}

SqlValue flag(bool value)
{
    // Stored as 1 or 0, and record() reads only exactly 1 as true.
    return qint64(value ? 1 : 0);
}

// The rows fetch() and fetchRun() keep: "WHERE" and its conditions, or nothing; their parameters go into
// `into`.
QByteArray filterClause(const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID,
    std::optional<QUuid> runID, SqlQuery& into)
{
    // Conditions and values are added in the same order, so each ? meets its value. For query "
    // disk " plus a result, the clause is the search group AND result = ?, bound to five copies of
    // %disk% and then the result's name.
    QByteArrayList conditions;
    if (runID) {
        conditions << "id = ?";
        into.parameters.emplace_back(uuidText(*runID));
    }
    if (const QString trimmed = query.trimmed(); !trimmed.isEmpty()) {
        conditions << searchCondition;
        // One pattern fills all five LIKE placeholders, built from the trimmed query.
        into.parameters.insert(into.parameters.end(), 5, u'%' + trimmed + u'%');
    }
    if (result) {
        conditions << "result = ?";
        into.parameters.emplace_back(toString(*result));
    }
    if (jobID) {
        conditions << "job_id = ?";
        into.parameters.emplace_back(uuidText(*jobID));
    }
    // With no filter the statement carries no WHERE at all.
    return conditions.isEmpty() ? QByteArray() : "WHERE " + conditions.join(" AND ");
}

// Raw strings are short ASCII names: widening the bytes on the stack spares an allocation per column,
// which a 10,000-row export would otherwise make 30,000 times.
template <typename E> E enumAt(const SqlStatement& row, int column, E fallback)
{
    // A name longer than the 32-unit buffer, or one that names no enum value, yields the fallback.
    const QByteArrayView text = row.utf8(column);
    char16_t wide[32];
    if (text.size() > qsizetype(std::size(wide)))
        return fallback;
    // Each byte becomes one UTF-16 unit, which leaves ASCII names unchanged.
    std::copy(text.begin(), text.end(), wide);
    return enumFromString<E>(QStringView(wide, text.size())).value_or(fallback);
}

} // namespace

// ended_at stays NULL until a run has ended. Because id is the primary key, begin()'s INSERT OR
// REPLACE overwrites the row of the same run.
const char createTable[] = "CREATE TABLE IF NOT EXISTS runs (\n"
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
                           ");";

// idx_runs_started serves the newest-first sorts, fetchRecent()'s window and the INDEXED BY of
// deleteStartedBeforeBatch(). idx_runs_job serves one job's history, and idx_runs_result serves
// the result filter.
const std::array<const char*, 3> createIndexes = {
    "CREATE INDEX IF NOT EXISTS idx_runs_started ON runs(started_at DESC);",
    "CREATE INDEX IF NOT EXISTS idx_runs_job ON runs(job_id, started_at DESC);",
    "CREATE INDEX IF NOT EXISTS idx_runs_result ON runs(result);",
};

SqlQuery begin(const BackupRunRecord& r)
{
    // Replaces any stored row with the same id as a whole, so a run's start can be written again
    // together with its end.
    return { QByteArray("INSERT OR REPLACE INTO runs (") + columns
            + ")\nVALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        { uuidText(r.id), uuidText(r.jobID), r.jobName, r.sourcePath, uuidText(r.destinationID),
            r.destinationName, r.destinationPath, toString(r.mode), toString(r.trigger),
            toEpochSeconds(r.startedAt), optionalDate(r.endedAt), toString(r.result), r.bytesTransferred,
            r.filesCopied, r.filesUpdated, r.filesDeleted, optionalText(r.errorSummary),
            optionalText(r.logPath), flag(r.logTruncated) } };
}

SqlQuery update(const BackupRunRecord& r)
{
    // Sets only the fields a run's end changes; the id binds last, to the WHERE. When no row has
    // that id, nothing changes and the statement still succeeds.
    return { "UPDATE runs SET ended_at=?, result=?, bytes_transferred=?, files_copied=?,\n"
             "files_updated=?, files_deleted=?, error_summary=?, log_path=?, log_truncated=?\n"
             "WHERE id=?",
        { optionalDate(r.endedAt), toString(r.result), r.bytesTransferred, r.filesCopied, r.filesUpdated,
            r.filesDeleted, optionalText(r.errorSummary), optionalText(r.logPath), flag(r.logTruncated),
            uuidText(r.id) } };
}

SqlQuery fetch(
    int limit, int offset, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    SqlQuery fetch;
    const QByteArray filter = filterClause(query, result, jobID, std::nullopt, fetch);
    // The LIMIT and OFFSET values follow the filter's values, matching their place at the end of
    // the text.
    fetch.parameters.emplace_back(qint64(limit));
    fetch.parameters.emplace_back(qint64(offset));
    fetch.sql = QByteArray("SELECT ") + columns + " FROM runs\n" + filter
        + "\nORDER BY started_at DESC\nLIMIT ? OFFSET ?";
    return fetch;
}

SqlQuery fetchRecent(int limit, int offset, RunResult result)
{
    // The inner select takes the newest recentWindow runs through idx_runs_started, and the outer
    // select keeps those with the result and pages them. With limit 5 and offset 0, it reads at
    // most 10,000 rows and returns the first five matches among them.
    return { QByteArray("SELECT ") + columns + " FROM\n(SELECT " + columns
            + " FROM runs ORDER BY started_at DESC LIMIT ?)\n"
              "WHERE result = ?\nORDER BY started_at DESC\nLIMIT ? OFFSET ?",
        { qint64(recentWindow), toString(result), qint64(limit), qint64(offset) } };
}

SqlQuery fetchRun(
    const QUuid& id, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
    SqlQuery fetch;
    const QByteArray filter = filterClause(query, result, jobID, id, fetch);
    // No ORDER BY or LIMIT is needed, because id is the primary key and at most one row can match.
    fetch.sql = QByteArray("SELECT ") + columns + " FROM runs\n" + filter;
    return fetch;
}

SqlQuery stats()
{
    // COALESCE turns the sums of an empty table into 0 instead of NULL. The last success leaves
    // out restores and is NULL when none has ended. statsAsync() reads columns 0 to 4 by position.
    return { "SELECT COUNT(*),\n"
             "       COALESCE(SUM(CASE WHEN result='success' THEN 1 ELSE 0 END),0),\n"
             "       COALESCE(SUM(CASE WHEN result='failed' THEN 1 ELSE 0 END),0),\n"
             "       COALESCE(SUM(bytes_transferred),0),\n"
             "       MAX(CASE WHEN result='success' AND trigger<>'restore' THEN ended_at END)\n"
             "FROM runs",
        {} };
}

SqlQuery deleteRun(const QUuid& id)
{
    return { "DELETE FROM runs WHERE id=?", { uuidText(id) } };
}

SqlQuery lastRowNumber()
{
    // An empty table answers 0, so every row written later is numbered above it.
    return { "SELECT COALESCE(MAX(rowid),0) FROM runs", {} };
}

SqlQuery hasRows()
{
    // EXISTS answers 1 or 0, which seedIfEmpty() reads as int64(0).
    return { "SELECT EXISTS(SELECT 1 FROM runs)", {} };
}

SqlQuery rowsAfter(qint64 lastRow)
{
    return { QByteArray("SELECT ") + columns + " FROM runs WHERE rowid > ? ORDER BY rowid", { lastRow } };
}

SqlQuery clearBatch(qint64 lastRow, int limit)
{
    return {
        "DELETE FROM runs WHERE rowid IN (SELECT rowid FROM runs WHERE rowid <= ? ORDER BY rowid LIMIT ?)",
        { lastRow, qint64(limit) }
    };
}

SqlQuery deleteStartedBeforeBatch(double cutoffSeconds, qint64 lastRow, int limit)
{
    // With INDEXED BY, SQLite refuses to prepare the statement when idx_runs_started is missing,
    // instead of scanning the table.
    return {
        "DELETE FROM runs WHERE rowid IN\n"
        "(SELECT rowid FROM runs INDEXED BY idx_runs_started WHERE started_at < ? AND rowid <= ? LIMIT ?)",
        { cutoffSeconds, lastRow, qint64(limit) }
    };
}

SqlQuery markRunningInterrupted(double nowSeconds)
{
    // Every row still running becomes interrupted and ends now. The first summary binds for runs
    // without a log and the second for runs with one, in the order of the CASE.
    return { "UPDATE runs SET result='interrupted', ended_at=?,\n"
             "error_summary=CASE WHEN log_path IS NULL THEN ? ELSE ? END WHERE result='running'",
        { nowSeconds, QStringLiteral("Marrowvale stopped before this run ended."),
            QStringLiteral("Marrowvale stopped before this run ended. Its log lists what was done.") } };
}

std::optional<BackupRunRecord> record(const SqlStatement& row)
{
    // Columns 0, 1 and 4 hold identifiers, and if any of them cannot be parsed the whole row is
    // dropped.
    const auto id = parseUuid(row.utf8(0));
    const auto jobID = parseUuid(row.utf8(1));
    const auto destinationID = parseUuid(row.utf8(4));
    if (!id || !jobID || !destinationID)
        return std::nullopt;
    BackupRunRecord r;
    r.id = *id;
    r.jobID = *jobID;
    r.jobName = row.text(2);
    r.sourcePath = row.text(3);
    r.destinationID = *destinationID;
    r.destinationName = row.text(5);
    r.destinationPath = row.text(6);
    // An unknown or unreadable name falls back: the mode to incremental, the trigger to manual and
    // the result to failed.
    r.mode = enumAt(row, 7, BackupMode::incremental);
    r.trigger = enumAt(row, 8, RunTrigger::manual);
    r.startedAt = fromEpochSeconds(row.real(9));
    if (!row.isNull(10))
        r.endedAt = fromEpochSeconds(row.real(10));
    r.result = enumAt(row, 11, RunResult::failed);
    r.bytesTransferred = row.int64(12);
    r.filesCopied = row.int64(13);
    r.filesUpdated = row.int64(14);
    r.filesDeleted = row.int64(15);
    r.errorSummary = row.optionalText(16);
    r.logPath = row.optionalText(17);
    r.logTruncated = row.int64(18) == 1;
    return r;
}

} // namespace mv::HistorySql

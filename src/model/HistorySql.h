#pragma once

#include "model/BackupRunRecord.h"
#include "model/SqlStatement.h"

#include <QUuid>

#include <array>
#include <optional>

namespace mv::HistorySql {

// The statements of the run history file, each with its parameters in binding order. Rows are selected
// with all 19 columns in table order, and record() reads them back.

extern const char createTable[];
extern const std::array<const char*, 3> createIndexes;

SqlQuery begin(const BackupRunRecord& record);
SqlQuery update(const BackupRunRecord& record);
SqlQuery fetch(
    int limit, int offset, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID);
// How many of the newest runs fetchRecent() looks among.
inline constexpr int recentWindow = 10'000;
// The rows fetch() answers for `result` alone, looked for among the newest recentWindow runs only: found
// through the index of start times, they cost that window at most however long the history. Only when it
// gives `limit` rows are they fetch()'s too.
SqlQuery fetchRecent(int limit, int offset, RunResult result);
// The row `id` when it matches `query`, `result` and `jobID` as fetch() matches them; no row otherwise.
SqlQuery fetchRun(
    const QUuid& id, const QString& query, std::optional<RunResult> result, std::optional<QUuid> jobID);
SqlQuery stats();
SqlQuery deleteRun(const QUuid& id);
// The highest row number now in use: rows written later get higher ones while this row stays.
SqlQuery lastRowNumber();
SqlQuery hasRows();
// Every row numbered above `lastRow`, lowest first.
SqlQuery rowsAfter(qint64 lastRow);
// Up to `limit` of the rows numbered `lastRow` or lower, lowest first, so the row numbered `lastRow` goes
// last and no row written meanwhile can take a number at or below it.
SqlQuery clearBatch(qint64 lastRow, int limit);
// Up to `limit` of the rows numbered `lastRow` or lower that started before the cutoff, found through the
// index of start times, so each batch costs the rows it deletes and not a walk past the rows it keeps.
SqlQuery deleteStartedBeforeBatch(double cutoffSeconds, qint64 lastRow, int limit);
SqlQuery markRunningInterrupted(double nowSeconds);

// The row `row` stands on as a record, or none when one of its identifiers is missing or unreadable.
std::optional<BackupRunRecord> record(const SqlStatement& row);

} // namespace mv::HistorySql

/*
 * Records backup runs in the history database on the writing thread and keeps the rows it could
 * not write. begin() and update() queue a Row whose flag says whether the run's start is already
 * stored. writeRow() merges that Row into m_unwritten, and writeUnwrittenRows() tries every kept
 * row. settleUnwrittenRows() then mirrors what is left into m_backlog when writesToTheFile()
 * holds, and sets or clears the storage warning. A failure schedules another try after
 * unwrittenRetryDelay.
 */
#include "model/HistoryRepository.h"

#include "model/HistorySql.h"
#include "model/SqlStatement.h"

#include <QDir>

#include <algorithm>
#include <sqlite3.h>

namespace mv {

namespace {

// How long rows that could not be written wait before they are tried again.
constexpr std::chrono::seconds unwrittenRetryDelay { 30 };

} // namespace

void HistoryRepository::begin(const BackupRunRecord& record)
{
    // false: the row is written whole with INSERT OR REPLACE.
    writeRow({ record, false });
}

void HistoryRepository::update(const BackupRunRecord& record)
{
    // true: only the end fields are updated, unless the start is still waiting in m_unwritten.
    writeRow({ record, true });
}

void HistoryRepository::seedIfEmpty(std::vector<BackupRunRecord> records)
{
    m_threads.write([this, records = std::move(records)](bool) {
        bool seeded = false;
        withConnection(Role::writing, [&](sqlite3* database) {
            SqlStatement any(database, HistorySql::hasRows());
            // If rows are already there, or the check gives no answer, the history is left alone;
            // the callback's return value reports any damage found.
            if (!any.next() || any.int64(0) != 0)
                return any.foundDamage();
            // One transaction holds every insert, so one damaged insert rolls back the whole seed
            // and no partial seed is kept.
            sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            bool damaged = false;
            for (const BackupRunRecord& record : records) {
                SqlStatement inserting(database, HistorySql::begin(record));
                inserting.run();
                damaged = damaged || inserting.foundDamage();
            }
            sqlite3_exec(database, damaged ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
            seeded = !damaged;
            return damaged;
        });
        if (seeded) {
            // rowAdded is announced only after the commit, once for each seeded run.
            for (const BackupRunRecord& record : records)
                announce([this, id = record.id] { Q_EMIT rowAdded(id); });
        }
        return false;
    });
}

void HistoryRepository::write(SqlQuery query, std::function<void()> written)
{
    m_threads.write([this, query = std::move(query), written = std::move(written)](bool) {
        std::optional<QString> failure;
        withStatement(Role::writing, query, [&](SqlStatement& statement) {
            failure = statement.run() ? std::nullopt : std::optional(statement.resultText());
        });
        // A failed one-off write is reported but not kept for a retry, and `written` runs only on
        // success.
        if (failure)
            tellWriteFailed(*failure);
        else
            announce(written);
        return false;
    });
}

void HistoryRepository::tellWriteFailed(const QString& reason)
{
    {
        const std::lock_guard lock(m_state);
        // Without any database the warning already says that nothing is recorded.
        if (!m_writer)
            return;
        m_storageWarning = QStringLiteral("The run history “%1” could not be written: %2.")
                               .arg(QDir::toNativeSeparators(m_path), reason);
        // Cleared so that a later tellRowsWritten() leaves this warning in place.
        m_warnsOfUnwrittenRows = false;
    }
    announce([this] { Q_EMIT storageWarningChanged(); });
}

void HistoryRepository::writeRow(Row row)
{
    m_threads.write([this, row = std::move(row)](bool) {
        // m_running holds the runs whose latest record says running; a record with any other
        // result takes the run out.
        if (row.record.result == RunResult::running)
            m_running.insert(row.record.id);
        else
            m_running.erase(row.record.id);
        // Room for the run's end is set aside while there is some, before its start is written.
        if (!m_running.empty() && !m_backlogMade && writesToTheFile())
            m_backlogMade = m_backlog.reserve();
        // At most one entry per run is kept. If the start failed, the kept {start, false} meets
        // {end, true} and becomes {end, false}, so the end is inserted whole; an UPDATE alone
        // would match no row.
        const auto same = std::find_if(m_unwritten.begin(), m_unwritten.end(),
            [&row](const Row& kept) { return kept.record.id == row.record.id; });
        if (same == m_unwritten.end()) {
            m_unwritten.push_back(row);
        } else {
            // A start not written yet is written with the end.
            same->started = same->started && row.started;
            same->record = row.record;
        }
        // Every kept row is tried, not just this one, so once the database accepts writes the
        // earlier failures drain too.
        writeUnwrittenRows();
        return false;
    });
}

SqlQuery HistoryRepository::statementOf(const Row& row)
{
    return row.started ? HistorySql::update(row.record) : HistorySql::begin(row.record);
}

void HistoryRepository::writeUnwrittenRows()
{
    if (m_unwritten.empty())
        return;
    std::optional<QString> failure;
    std::vector<Row> left;
    for (Row& row : m_unwritten) {
        std::optional<QString> rowFailure;
        withStatement(Role::writing, statementOf(row), [&](SqlStatement& statement) {
            rowFailure = statement.run() ? std::nullopt : std::optional(statement.resultText());
        });
        if (rowFailure) {
            // Rows are tried in order and the failed ones keep that order; the warning carries the
            // first failure's reason.
            failure = failure.value_or(*rowFailure);
            left.push_back(std::move(row));
        } else if (row.started) {
            announce([this, id = row.record.id] { Q_EMIT rowChanged(id); });
        } else {
            announce([this, id = row.record.id] { Q_EMIT rowAdded(id); });
        }
    }
    m_unwritten = std::move(left);
    settleUnwrittenRows(failure);
}

void HistoryRepository::forgetUnwrittenRows(const std::function<bool(const Row&)>& which)
{
    // Settled with no failure, so dropping the last kept rows clears the warning and lets the
    // backlog shrink.
    if (std::erase_if(m_unwritten, which) > 0)
        settleUnwrittenRows(std::nullopt);
}

void HistoryRepository::settleUnwrittenRows(const std::optional<QString>& failure)
{
    bool keptOverAQuit = false;
    if (writesToTheFile()) {
        if (!m_unwritten.empty() && !m_backlogMade)
            m_backlogMade = m_backlog.reserve();
        // The backlog is also rewritten with an empty list while it still holds rows, so rows
        // written since then leave it. keptOverAQuit is true only when this write succeeds.
        if (m_backlogMade && (!m_unwritten.empty() || m_backlogHolds)) {
            keptOverAQuit = m_backlog.write(m_unwritten);
            if (keptOverAQuit)
                m_backlogHolds = !m_unwritten.empty();
        }
        // The backlog goes only when it holds nothing and no run is going, because a running run
        // still needs room for its end.
        if (m_backlogMade && !m_backlogHolds && m_running.empty()) {
            m_backlog.remove();
            m_backlogMade = false;
        }
    }
    // A success that still leaves rows waiting changes no warning.
    if (failure)
        tellRowsUnwritten(*failure, keptOverAQuit);
    else if (m_unwritten.empty())
        tellRowsWritten();
}

void HistoryRepository::tellRowsUnwritten(const QString& reason, bool keptOverAQuit)
{
    bool changed = false;
    {
        const std::lock_guard lock(m_state);
        // Without any database the warning already says that nothing is recorded.
        if (!m_writer)
            return;
        // The second sentence says whether the waiting rows were saved in the backlog.
        const QString warning = QStringLiteral("The run history “%1” could not be written: %2. ")
                                    .arg(QDir::toNativeSeparators(m_path), reason)
            + (keptOverAQuit
                    ? QStringLiteral("Backups still run, and what they do is recorded as soon as the "
                                     "history can be written again.")
                    : QStringLiteral("Backups still run; what they do is recorded once the history "
                                     "can be written again, but is lost if Marrowvale quits before."));
        changed = warning != m_storageWarning;
        m_storageWarning = warning;
        m_warnsOfUnwrittenRows = true;
    }
    // Told once, not at every try.
    announce([this, changed] {
        if (changed)
            Q_EMIT storageWarningChanged();
        // A retry is scheduled after each failure while there is a writer, so rows are tried every
        // unwrittenRetryDelay until they are written.
        retryLater();
    });
}

void HistoryRepository::tellRowsWritten()
{
    {
        const std::lock_guard lock(m_state);
        // Only a warning about unwritten rows is cleared here; one set by tellWriteFailed() stays.
        if (!m_warnsOfUnwrittenRows)
            return;
        m_warnsOfUnwrittenRows = false;
        m_storageWarning.clear();
    }
    announce([this] { Q_EMIT storageWarningChanged(); });
}

void HistoryRepository::retryLater()
{
    // Replaces a try still pending: the rows were just tried.
    m_retry = m_clock.after(unwrittenRetryDelay, [this] {
        // The retry runs on the writing thread like every other write. If m_unwritten is empty by
        // then, the try does nothing.
        m_threads.write([this](bool) {
            writeUnwrittenRows();
            return false;
        });
    });
}

} // namespace mv

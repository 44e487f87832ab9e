#include "model/HistoryRepository.h"

#include "model/HistoryConnection.h"
#include "model/HistorySql.h"
#include "model/SqlStatement.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace mv {

namespace {

// A deletion of many rows holds the file's one writer for about this long at a time, in batches of rows.
// Deleting by age walks an index in larger batches, on a connection with room for the pages it rewrites
// and a log that grows longer between two moves into the file.
constexpr qint64 clearBudgetNs = 50'000'000;
constexpr int clearBatchRows = 100;
constexpr qint64 ageBudgetNs = 100'000'000;
constexpr int ageBatchRows = 2000;
constexpr int deletingCacheKiB = 64 * 1024;
constexpr int deletingFramesPerCheckpoint = 10'000;

} // namespace

struct HistoryRepository::Deletion {
    std::function<SqlQuery(qint64 lastRow, int limit)> batch;
    bool byAge = false; // on the low-priority thread, and stopped by the quit
    std::function<void()> done;
    // The rows there are when the deletion starts, and no later one, even should a run be written between
    // two of its transactions.
    std::optional<qint64> lastRow;
    std::weak_ptr<HistoryConnection> file;
};

void HistoryRepository::deleteRun(const QUuid& id)
{
    m_threads.write([this, id](bool) {
        forgetUnwrittenRows([&id](const Row& row) { return row.record.id == id; });
        return false;
    });
    write(HistorySql::deleteRun(id), [this, id] { Q_EMIT rowRemoved(id); });
}

void HistoryRepository::clear()
{
    m_threads.write([this](bool) {
        forgetUnwrittenRows([](const Row&) { return true; });
        return false;
    });
    m_threads.write([this,
                        deletion = Deletion { .batch = &HistorySql::clearBatch,
                            .byAge = false,
                            .done = [this] { Q_EMIT rowsRemoved(); },
                            .lastRow = {},
                            .file = {} }](bool closing) mutable { return deleteStep(deletion, closing); });
}

void HistoryRepository::deleteOlderThan(int days)
{
    if (days <= 0)
        return;
    const double cutoff = toEpochSeconds(m_clock.now()) - double(days) * 86'400.0;
    Deletion deletion { .batch
        = [cutoff](qint64 lastRow,
              int limit) { return HistorySql::deleteStartedBeforeBatch(cutoff, lastRow, limit); },
        .byAge = true,
        .done = [this] { Q_EMIT rowsRemoved(); },
        .lastRow = {},
        .file = {} };
    // After the writes made before it, as the order of calls promises.
    m_threads.upkeep([this, deletion = std::move(deletion)](
                         bool closing) mutable { return deleteStep(deletion, closing); });
}

bool HistoryRepository::deleteStep(Deletion& deletion, bool closing)
{
    if (deletion.byAge && (closing || m_draining))
        return false; // the next launch deletes the rest
    const std::shared_ptr<HistoryConnection> writer = connection(Role::writing);
    // A history that moved to memory meanwhile holds only rows written after the deletion was asked.
    if (!writer || (deletion.lastRow && deletion.file.lock() != writer))
        return false;
    {
        const std::lock_guard lock(m_state);
        // Nothing is deleted from a file before it passed its check: the log would hold most of the file.
        if (deletion.byAge && m_heldWal)
            return false;
    }
    const std::shared_ptr<HistoryConnection> held = deletion.byAge ? upkeepConnection(writer) : writer;
    const qint64 budgetNs = deletion.byAge ? ageBudgetNs : clearBudgetNs;
    const int batchRows = deletion.byAge ? ageBatchRows : clearBatchRows;
    bool more = false;
    bool damaged = false;
    bool deleted = true;
    {
        const std::lock_guard lock(held->lock);
        if (!deletion.lastRow) {
            SqlStatement last(held->handle, HistorySql::lastRowNumber());
            deletion.lastRow = last.next() ? last.int64(0) : 0;
            deletion.file = writer;
            damaged = last.foundDamage();
        }
        QElapsedTimer transaction;
        transaction.start();
        sqlite3_exec(held->handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        while (!damaged) {
            SqlStatement deleting(held->handle, deletion.batch(*deletion.lastRow, batchRows));
            deleting.run();
            damaged = deleting.foundDamage();
            deleted = deleting.succeeded();
            more = deleted && sqlite3_changes(held->handle) == batchRows;
            if (!more || transaction.nsecsElapsed() >= budgetNs)
                break;
        }
        // Nothing more goes into a file found damaged.
        sqlite3_exec(held->handle, damaged ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
    }
    if (damaged) {
        moveToMemory(damagedReason(), writer.get());
        return false;
    }
    if (more)
        return true;
    // A batch the quit stopped is no end of the deletion.
    if (deleted || !deletion.byAge)
        announce(deletion.done);
    return false;
}

std::shared_ptr<HistoryConnection> HistoryRepository::upkeepConnection(
    const std::shared_ptr<HistoryConnection>& writer)
{
    {
        // A history in memory has only the writer's connection.
        const std::lock_guard lock(m_state);
        if (writer != m_file.lock())
            return writer;
    }
    const std::lock_guard lock(m_interruptible);
    if (!m_deleting) {
        QString reason;
        m_deleting = HistoryConnection::openFile(m_path, reason);
        if (m_deleting) {
            sqlite3_exec(m_deleting->handle,
                QByteArray("PRAGMA cache_size=-" + QByteArray::number(deletingCacheKiB)).constData(), nullptr,
                nullptr, nullptr);
            sqlite3_wal_autocheckpoint(m_deleting->handle, deletingFramesPerCheckpoint);
        }
    }
    return m_deleting ? m_deleting : writer;
}

} // namespace mv

#include "model/HistoryRepository.h"

#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/FileSystemError.h"
#include "model/HistoryConnection.h"
#include "model/HistoryCsv.h"
#include "model/HistorySql.h"
#include "model/HistoryWal.h"
#include "model/SqlStatement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPromise>

#include <algorithm>
#include <sqlite3.h>
#include <syslog.h>

namespace mv {

namespace {

constexpr int exportLimit = 10'000;

void logToSystem(const QString& message)
{
    openlog("marrowvale", LOG_PID, LOG_USER);
    syslog(LOG_WARNING, "%s", message.toUtf8().constData());
}

// A deletion of many rows holds the file's one writer for about this long at a time, in batches of rows.
// Deleting by age walks an index in larger batches, on a connection with room for the pages it rewrites
// and a log that grows longer between two moves into the file.
constexpr qint64 clearBudgetNs = 50'000'000;
constexpr int clearBatchRows = 100;
constexpr qint64 ageBudgetNs = 100'000'000;
constexpr int ageBatchRows = 2000;
constexpr int deletingCacheKiB = 64 * 1024;
constexpr int deletingFramesPerCheckpoint = 10'000;
constexpr int framesPerCheckpoint = 1000; // SQLite's own
// How long rows that could not be written wait before they are tried again.
constexpr std::chrono::seconds unwrittenRetryDelay { 30 };

using Row = HistoryBacklog::Row;

SqlQuery statementOf(const Row& row)
{
    return row.started ? HistorySql::update(row.record) : HistorySql::begin(row.record);
}

// Answers SQLite's result of creating the table.
int createSchema(sqlite3* database)
{
    const int table = sqlite3_exec(database, HistorySql::createTable, nullptr, nullptr, nullptr);
    for (const char* index : HistorySql::createIndexes)
        sqlite3_exec(database, index, nullptr, nullptr, nullptr);
    return table;
}

QString damagedReason()
{
    return QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
}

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

HistoryRepository::HistoryRepository(const QString& path, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_path(path)
    , m_backlog(path + QStringLiteral("-backlog"))
{
    m_threads.write([this, now = toEpochSeconds(m_clock.now())](bool) {
        open(now);
        return false;
    });
    m_threads.upkeep([this](bool closing) {
        if (!closing)
            checkHeldFile();
        return false;
    });
}

HistoryRepository::~HistoryRepository()
{
    {
        const std::lock_guard lock(m_interruptible);
        m_draining = true;
        if (m_checking)
            m_checking->interrupt();
    }
    // The threads end next, idle after the quit path's drain(); only without one (tests) is there anything
    // left to wait for.
}

void HistoryRepository::open(double nowSeconds)
{
    try {
        AppPaths::ensureDirectories();
    } catch (const FileSystemError&) {
        // Opening the file below fails on its own if its folder is missing.
    }
    QString reason;
    auto wal = std::make_shared<HistoryWal>(m_path);
    std::shared_ptr<HistoryConnection> writer = HistoryConnection::openFile(m_path, reason, wal);
    if (!writer) {
        moveToMemory(reason, nullptr);
        return;
    }
    // Without a log to hold its writes in, a file is checked before it is written. Only a new file, small,
    // or one another program made is kept without.
    if (!writer->inWalMode()) {
        wal.reset();
        writer->releaseWal(framesPerCheckpoint);
        if (writer->integrityCheck() == HistoryConnection::Check::damaged) {
            writer.reset();
            moveToMemory(damagedReason(), nullptr);
            return;
        }
    }
    // Nobody else holds the connection yet.
    sqlite3_exec(writer->handle, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(writer->handle, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    // A file with no room for its table (a full disk) could never hold a run.
    const int schema = createSchema(writer->handle);
    if (schema != SQLITE_OK && schema != SQLITE_BUSY && schema != SQLITE_LOCKED) {
        writer.reset();
        moveToMemory(QString::fromUtf8(sqlite3_errstr(schema)), nullptr);
        return;
    }
    SqlStatement last(writer->handle, HistorySql::lastRowNumber());
    const qint64 lastRow = last.next() ? last.int64(0) : 0;
    bool damaged = last.foundDamage();
    // What an earlier process ended but could not write goes in before the runs it left running are
    // marked: those rows end as the runs did.
    const std::expected<std::vector<Row>, QString> kept = m_backlog.read();
    std::optional<QString> failure;
    for (const Row& row : kept.value_or(std::vector<Row>())) {
        SqlStatement writing(writer->handle, statementOf(row));
        if (!writing.run()) {
            m_unwritten.push_back(row);
            failure = failure.value_or(writing.resultText());
        }
        damaged = damaged || writing.foundDamage();
    }
    m_backlogMade = true;
    m_backlogHolds = kept && !kept->empty();
    SqlStatement marking(writer->handle, HistorySql::markRunningInterrupted(nowSeconds));
    marking.run();
    if (damaged || marking.foundDamage()) {
        if (wal)
            wal->abandon();
        writer.reset();
        moveToMemory(damagedReason(), nullptr);
        return;
    }
    std::shared_ptr<HistoryConnection> reader = HistoryConnection::openReader(m_path, wal);
    {
        const std::lock_guard lock(m_state);
        m_writer = writer;
        m_reader = reader ? reader : writer;
        m_heldWal = wal;
        m_lastRowAtOpen = lastRow;
        m_file = writer;
    }
    if (!kept) {
        // Left as it is, and replaced once a row is kept again.
        m_backlogHolds = false;
        m_backlogMade = false;
        {
            const std::lock_guard lock(m_state);
            m_storageWarning
                = QStringLiteral("The runs Marrowvale could not record earlier, kept in “%1”, could not be "
                                 "read: %2. Their rows may show them as stopped before they ended.")
                      .arg(QDir::toNativeSeparators(m_backlog.path()), kept.error());
        }
        logToSystem(storageWarning());
        announce([this] { Q_EMIT storageWarningChanged(); });
    }
    settleUnwrittenRows(failure);
}

void HistoryRepository::checkHeldFile()
{
    std::shared_ptr<HistoryWal> wal;
    std::shared_ptr<HistoryConnection> file;
    {
        const std::lock_guard lock(m_state);
        wal = m_heldWal;
        file = m_writer;
    }
    if (!wal)
        return;
    const std::shared_ptr<HistoryConnection> checking = HistoryConnection::openReader(m_path, wal);
    if (!checking)
        return;
    {
        const std::lock_guard lock(m_interruptible);
        if (m_draining)
            return;
        m_checking = checking;
    }
    const HistoryConnection::Check verdict = checking->integrityCheck();
    {
        const std::lock_guard lock(m_interruptible);
        m_checking.reset();
    }
    // Unknown (stopped by the quit, or the file locked by another program): the log stays held, and the
    // next launch checks again.
    if (verdict == HistoryConnection::Check::sound)
        releaseHeldWal(wal);
    else if (verdict == HistoryConnection::Check::damaged)
        moveToMemory(damagedReason(), file.get());
}

void HistoryRepository::releaseHeldWal(const std::shared_ptr<HistoryWal>& wal)
{
    std::shared_ptr<HistoryConnection> writer;
    std::shared_ptr<HistoryConnection> reader;
    {
        const std::lock_guard lock(m_state);
        if (m_heldWal != wal)
            return;
        m_heldWal.reset();
        writer = m_writer;
        reader = m_reader;
    }
    writer->releaseWal(framesPerCheckpoint);
    if (reader != writer)
        reader->releaseWal(framesPerCheckpoint);
}

// The file is left as it is from here on: its connections close once the statements under way let go.
void HistoryRepository::moveToMemory(const QString& reason, const HistoryConnection* damaged)
{
    std::shared_ptr<HistoryConnection> file;
    {
        const std::lock_guard lock(m_state);
        if (damaged && m_writer.get() != damaged && m_reader.get() != damaged)
            return; // another statement found it first
        if (m_heldWal)
            file = m_writer;
    }
    if (file && !m_threads.onWritingThread()) {
        // The rows held in the log are carried over on the writing thread, after the writes made so far.
        m_threads.write([this, reason, damaged](bool) {
            moveToMemory(reason, damaged);
            return false;
        });
        return;
    }
    std::vector<BackupRunRecord> carried;
    if (file)
        carried = rowsWrittenSinceOpening(file);
    QString warning;
    {
        const std::lock_guard lock(m_state);
        if (damaged && m_writer.get() != damaged && m_reader.get() != damaged)
            return;
        std::shared_ptr<HistoryConnection> memory = HistoryConnection::openInMemory();
        if (memory) {
            createSchema(memory->handle);
            for (const BackupRunRecord& record : carried)
                SqlStatement(memory->handle, HistorySql::begin(record)).run();
        }
        if (m_heldWal)
            m_heldWal->abandon();
        m_heldWal.reset();
        m_writer = memory;
        m_reader = memory;
        m_warnsOfUnwrittenRows = false;
        const QString problem = QStringLiteral("The run history “%1” could not be opened: %2.")
                                    .arg(QDir::toNativeSeparators(m_path), reason);
        m_storageWarning = memory
            ? problem
                + QStringLiteral(
                    " Nothing was written to it; runs are recorded in memory until Marrowvale quits.")
            : problem + QStringLiteral(" Runs are not recorded until Marrowvale restarts.");
        warning = m_storageWarning;
    }
    logToSystem(warning);
    announce([this] { Q_EMIT storageWarningChanged(); });
    // A history in memory keeps nothing over a quit; rows an earlier process kept stay for the next launch.
    m_threads.write([this](bool) {
        if (m_backlogMade && !m_backlogHolds)
            m_backlog.remove();
        m_backlogMade = false;
        return false;
    });
}

std::vector<BackupRunRecord> HistoryRepository::rowsWrittenSinceOpening(
    const std::shared_ptr<HistoryConnection>& file)
{
    qint64 lastRow = 0;
    {
        const std::lock_guard lock(m_state);
        lastRow = m_lastRowAtOpen;
    }
    std::vector<BackupRunRecord> rows;
    const std::lock_guard lock(file->lock);
    SqlStatement statement(file->handle, HistorySql::rowsAfter(lastRow));
    while (statement.next()) {
        if (auto r = HistorySql::record(statement))
            rows.push_back(std::move(*r));
    }
    return rows;
}

std::shared_ptr<HistoryConnection> HistoryRepository::connection(Role role) const
{
    const std::lock_guard lock(m_state);
    return role == Role::writing ? m_writer : m_reader;
}

void HistoryRepository::withConnection(Role role, const std::function<bool(sqlite3*)>& use)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::shared_ptr<HistoryConnection> held = connection(role);
        if (!held)
            return;
        bool damaged = false;
        {
            const std::lock_guard lock(held->lock);
            damaged = use(held->handle);
        }
        if (!damaged)
            return;
        moveToMemory(damagedReason(), held.get());
    }
}

void HistoryRepository::withStatement(
    Role role, const SqlQuery& query, const std::function<void(SqlStatement&)>& use)
{
    withConnection(role, [&](sqlite3* database) {
        SqlStatement statement(database, query);
        use(statement);
        return statement.foundDamage();
    });
}

void HistoryRepository::write(SqlQuery query, std::function<void()> written)
{
    m_threads.write([this, query = std::move(query), written = std::move(written)](bool) {
        std::optional<QString> failure;
        withStatement(Role::writing, query, [&](SqlStatement& statement) {
            failure = statement.run() ? std::nullopt : std::optional(statement.resultText());
        });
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
        m_warnsOfUnwrittenRows = false;
    }
    announce([this] { Q_EMIT storageWarningChanged(); });
}

void HistoryRepository::writeRow(Row row)
{
    m_threads.write([this, row = std::move(row)](bool) {
        if (row.record.result == RunResult::running)
            m_running.insert(row.record.id);
        else
            m_running.erase(row.record.id);
        // Room for the run's end is set aside while there is some, before its start is written.
        if (!m_running.empty() && !m_backlogMade && writesToTheFile())
            m_backlogMade = m_backlog.reserve();
        const auto same = std::find_if(m_unwritten.begin(), m_unwritten.end(),
            [&row](const Row& kept) { return kept.record.id == row.record.id; });
        if (same == m_unwritten.end()) {
            m_unwritten.push_back(row);
        } else {
            // A start not written yet is written with the end.
            same->started = same->started && row.started;
            same->record = row.record;
        }
        writeUnwrittenRows();
        return false;
    });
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
    if (std::erase_if(m_unwritten, which) > 0)
        settleUnwrittenRows(std::nullopt);
}

void HistoryRepository::settleUnwrittenRows(const std::optional<QString>& failure)
{
    bool keptOverAQuit = false;
    if (writesToTheFile()) {
        if (!m_unwritten.empty() && !m_backlogMade)
            m_backlogMade = m_backlog.reserve();
        if (m_backlogMade && (!m_unwritten.empty() || m_backlogHolds)) {
            keptOverAQuit = m_backlog.write(m_unwritten);
            if (keptOverAQuit)
                m_backlogHolds = !m_unwritten.empty();
        }
        if (m_backlogMade && !m_backlogHolds && m_running.empty()) {
            m_backlog.remove();
            m_backlogMade = false;
        }
    }
    if (failure)
        tellRowsUnwritten(*failure, keptOverAQuit);
    else if (m_unwritten.empty())
        tellRowsWritten();
}

bool HistoryRepository::writesToTheFile() const
{
    const std::lock_guard lock(m_state);
    return m_writer && m_writer == m_file.lock();
}

void HistoryRepository::tellRowsUnwritten(const QString& reason, bool keptOverAQuit)
{
    bool changed = false;
    {
        const std::lock_guard lock(m_state);
        // Without any database the warning already says that nothing is recorded.
        if (!m_writer)
            return;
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
        retryLater();
    });
}

void HistoryRepository::tellRowsWritten()
{
    {
        const std::lock_guard lock(m_state);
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
        m_threads.write([this](bool) {
            writeUnwrittenRows();
            return false;
        });
    });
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

// The object may go before the writing thread gets here only once that thread has ended, so a queued call
// on it is either delivered or dropped with it.
void HistoryRepository::announce(std::function<void()> emitSignal)
{
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

QFuture<void> HistoryRepository::drain()
{
    {
        const std::lock_guard lock(m_interruptible);
        m_draining = true;
        if (m_checking)
            m_checking->interrupt();
        if (m_deleting)
            m_deleting->interrupt();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto left = std::make_shared<std::atomic<int>>(2);
    const auto oneDone = [promise, left] {
        if (--*left == 0)
            promise->finish();
    };
    // The low-priority thread's task under way ends first; a read runs after the reads before it, once the
    // writes made before it are done.
    m_threads.upkeep([oneDone](bool) {
        oneDone();
        return false;
    });
    m_threads.write([this](bool) {
        writeUnwrittenRows();
        return false;
    });
    m_threads.read(oneDone);
    return promise->future();
}

QString HistoryRepository::storageWarning() const
{
    const std::lock_guard lock(m_state);
    return m_storageWarning;
}

void HistoryRepository::begin(const BackupRunRecord& record)
{
    writeRow({ record, false });
}

void HistoryRepository::update(const BackupRunRecord& record)
{
    writeRow({ record, true });
}

void HistoryRepository::seedIfEmpty(std::vector<BackupRunRecord> records)
{
    m_threads.write([this, records = std::move(records)](bool) {
        bool seeded = false;
        withConnection(Role::writing, [&](sqlite3* database) {
            SqlStatement any(database, HistorySql::hasRows());
            if (!any.next() || any.int64(0) != 0)
                return any.foundDamage();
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
            for (const BackupRunRecord& record : records)
                announce([this, id = record.id] { Q_EMIT rowAdded(id); });
        }
        return false;
    });
}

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

QFuture<std::vector<BackupRunRecord>> HistoryRepository::fetchAsync(
    int limit, int offset, QString query, std::optional<RunResult> result, std::optional<QUuid> jobID)
{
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
    std::vector<BackupRunRecord> records;
    withStatement(
        Role::reading, HistorySql::fetch(limit, offset, query, result, jobID), [&](SqlStatement& statement) {
            records.clear();
            records.reserve(std::clamp(limit, 0, exportLimit));
            while (statement.next()) {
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
    return exportCSVFileAsync().result();
}

} // namespace mv

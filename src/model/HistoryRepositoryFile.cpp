#include "model/HistoryRepository.h"

#include "model/AppPaths.h"
#include "model/FileSystemError.h"
#include "model/HistoryConnection.h"
#include "model/HistorySql.h"
#include "model/HistoryWal.h"
#include "model/SqlStatement.h"

#include <QDir>

#include <sqlite3.h>
#include <syslog.h>

namespace mv {

namespace {

constexpr int framesPerCheckpoint = 1000; // SQLite's own

void logToSystem(const QString& message)
{
    openlog("marrowvale", LOG_PID, LOG_USER);
    syslog(LOG_WARNING, "%s", message.toUtf8().constData());
}

// Answers SQLite's result of creating the table.
int createSchema(sqlite3* database)
{
    const int table = sqlite3_exec(database, HistorySql::createTable, nullptr, nullptr, nullptr);
    for (const char* index : HistorySql::createIndexes)
        sqlite3_exec(database, index, nullptr, nullptr, nullptr);
    return table;
}

} // namespace

QString HistoryRepository::damagedReason()
{
    return QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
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

bool HistoryRepository::writesToTheFile() const
{
    const std::lock_guard lock(m_state);
    return m_writer && m_writer == m_file.lock();
}

} // namespace mv

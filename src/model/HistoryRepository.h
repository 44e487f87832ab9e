#pragma once

#include "model/BackupRunRecord.h"
#include "model/HistoryBacklog.h"
#include "model/HistoryStats.h"
#include "model/HistoryThreads.h"
#include "platform/Clock.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;

namespace mv {

struct SqlQuery;
class SqlStatement;
class HistoryConnection;
class HistoryWal;

// The run history in a SQLite file: one row per backup, restore or missed schedule. Every operation may be
// called from any thread and none runs a statement on the caller's thread. Writes are queued and run in
// the order they were made, one at a time, on the history's writing thread; reads run on its reading
// thread, one at a time in the order asked, on a connection of their own, and see every write made before
// them. Deleting by age runs apart, on a thread of low priority, in short transactions: the writes and
// reads made meanwhile neither wait for it nor hold it. Clearing goes in small transactions, so the writes
// made meanwhile run in between. A row that cannot be written (a full disk) is kept, in a file beside the
// history whose room was reserved as its run began, and written with every later row, every 30 s, at the
// quit and at the next launch, until it is in; storageWarning() says so meanwhile. Other failures are
// not reported to the caller: a statement that cannot run leaves the history as it was, and queries then
// answer empty results. A file found damaged, at the start or by any later statement, is left as it is
// from then on, and the history moves to memory.
class HistoryRepository : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString storageWarning READ storageWarning NOTIFY storageWarningChanged)

public:
    // Opens or creates the database at `path` on the writing thread; when the file cannot be used (it is not
    // a database, or it is damaged and then left untouched) the history lives in memory for this process and
    // storageWarning() says so. The rows an earlier process kept because it could not write them are
    // written first; rows still left running then are marked interrupted.
    //
    // The whole file is checked, every index against its table, which takes seconds for a long history.
    // Writes do not wait for it: until the check passes they go only into the file's write-ahead log and
    // nothing is moved into the file itself, so a run's row is kept at once, survives a crash, and a damaged
    // file is never written into. When the check finds damage the log is put back as it was, and the rows
    // written meanwhile move to memory with the history. A new file, or one not kept with such a log, is
    // checked before its first write. The check runs on the low-priority thread and deleting by age waits
    // for it; a check stopped by the quit is made again at the next launch.
    explicit HistoryRepository(
        const QString& path, Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Finishes every write made so far (the check and a deletion by age still under way stop where they
    // are). After a finished drain() with nothing asked since, there is nothing left to wait for.
    ~HistoryRepository() override;

    // For the quit path: finishes once every write and read asked for before the call is done, the rows kept
    // unwritten tried once more, without holding the calling thread. The file's check and a deletion by age
    // still under way, or asked for later, stop where they are.
    QFuture<void> drain();

    // Writes the row of a run that started, replacing any row with the same id.
    void begin(const BackupRunRecord& record);
    // Writes a begun row again as its run stands now (its end, result, counters, error, log path and
    // truncation): as the run ends, and while it runs, as each attempt's log begins or fails.
    void update(const BackupRunRecord& record);
    // Writes `records` as begin() does, in one go, only when the history holds no row yet.
    void seedIfEmpty(std::vector<BackupRunRecord> records);
    void deleteRun(const QUuid& id);
    void clear();
    // Removes rows that started more than `days` days ago, once the file passed its check; 0 or less keeps
    // everything. Reads do not wait for it: while it runs they may still see some of those rows.
    void deleteOlderThan(int days);

    // One page of rows, newest first. `query` (trimmed) matches, ignoring case, the job name, source,
    // destination name and path and the error summary; `%` and `_` keep their LIKE meaning.
    QFuture<std::vector<BackupRunRecord>> fetchAsync(int limit, int offset, QString query = {},
        std::optional<RunResult> result = std::nullopt, std::optional<QUuid> jobID = std::nullopt);
    // The row `id` when it matches the query and filters as fetchAsync() matches them; none otherwise.
    QFuture<std::optional<BackupRunRecord>> fetchRunAsync(QUuid id, QString query = {},
        std::optional<RunResult> result = std::nullopt, std::optional<QUuid> jobID = std::nullopt);
    QFuture<HistoryStats> statsAsync();
    // Writes the newest 10,000 rows as CSV to "Marrowvale-history-<local yyyy-MM-dd-HHmm>.csv" in the
    // support directory, on the reading thread; answers the file's path, or holds the FileSystemError.
    QFuture<QString> exportCSVFileAsync();

    // The same answers, waited for on the calling thread: for workers and tests, never the main thread.
    std::vector<BackupRunRecord> fetch(int limit, int offset, const QString& query = {},
        std::optional<RunResult> result = std::nullopt, std::optional<QUuid> jobID = std::nullopt);
    HistoryStats stats();
    // The newest 10,000 rows as CSV text.
    QString exportCSV();
    // Throws FileSystemError.
    QString exportCSVFile();

    // Empty while the history is kept in its file (or its check has not ended yet) and every row is
    // written; otherwise a sentence for the user saying why not and what that means.
    QString storageWarning() const;

Q_SIGNALS:
    // Emitted on this object's thread once the change is written.
    void rowAdded(const QUuid& id); // begin(), seedIfEmpty()
    void rowChanged(const QUuid& id); // update(), and a kept row written later
    void rowRemoved(const QUuid& id); // deleteRun()
    void rowsRemoved(); // clear() and deleteOlderThan(): any number of rows
    void storageWarningChanged();

private:
    enum class Role { writing, reading };
    using Row = HistoryBacklog::Row;
    struct Deletion;

    // Where the rows are kept: the file, opened, checked and given up for memory (HistoryRepositoryFile.cpp).
    // On the writing thread, before any statement.
    void open(double nowSeconds);
    // On the low-priority thread, once the file is open.
    void checkHeldFile();
    void releaseHeldWal(const std::shared_ptr<HistoryWal>& wal);
    // Moves the history to memory. While the file's log is held, the rows written since opening go too, on
    // the writing thread and in the order of the writes.
    void moveToMemory(const QString& reason, const HistoryConnection* damaged);
    static QString damagedReason();
    std::vector<BackupRunRecord> rowsWrittenSinceOpening(const std::shared_ptr<HistoryConnection>& file);
    std::shared_ptr<HistoryConnection> connection(Role role) const;
    // Runs `use` on the connection while holding it; `use` answers whether it found the file damaged. The
    // history then moves to memory and `use` runs once more there.
    void withConnection(Role role, const std::function<bool(sqlite3*)>& use);
    void withStatement(Role role, const SqlQuery& query, const std::function<void(SqlStatement&)>& use);
    bool writesToTheFile() const;

    // Writing rows, and keeping those that cannot be written yet (HistoryRepositoryWriting.cpp).
    // Runs a statement that returns no rows; one that cannot complete sets the storage warning.
    void write(SqlQuery query, std::function<void()> written);
    void tellWriteFailed(const QString& reason);
    // Writes `row` after the rows kept unwritten, or keeps it with them.
    void writeRow(Row row);
    // The statement that writes `row`: the whole row, or only its end when its start is written.
    static SqlQuery statementOf(const Row& row);
    // The rest on the writing thread. Writes the rows kept unwritten, keeps those that still cannot be.
    void writeUnwrittenRows();
    void forgetUnwrittenRows(const std::function<bool(const Row&)>& which);
    // Brings the backlog in line with the rows kept unwritten and the runs under way, and tells the user
    // whether every row is written: `failure` is why the last one that could not be was not.
    void settleUnwrittenRows(const std::optional<QString>& failure);
    void tellRowsUnwritten(const QString& reason, bool keptOverAQuit);
    void tellRowsWritten();
    // On this object's thread: tries the rows kept unwritten again a while from now.
    void retryLater();

    // Deleting rows in short transactions (HistoryRepositoryDeleting.cpp).
    // One transaction of `deletion`; true while rows are left.
    bool deleteStep(Deletion& deletion, bool closing);
    // The low-priority thread's own connection for deleting from the file `writer` has open.
    std::shared_ptr<HistoryConnection> upkeepConnection(const std::shared_ptr<HistoryConnection>& writer);

    // Reading rows and exporting them (HistoryRepositoryReading.cpp). On the reading thread.
    std::vector<BackupRunRecord> records(int limit, int offset, const QString& query,
        std::optional<RunResult> result, std::optional<QUuid> jobID);
    std::vector<BackupRunRecord> records(const SqlQuery& select, int limit);

    // Emits a signal on this object's thread, from the history's threads (HistoryRepository.cpp).
    void announce(std::function<void()> emitSignal);

    Clock& m_clock;
    const QString m_path;

    // The writing thread's: the rows not written yet, each as last asked for, in the order first asked; the
    // runs under way; the file that keeps those rows over a quit, whether it may exist and whether it
    // holds any.
    std::vector<Row> m_unwritten;
    std::set<QUuid> m_running;
    HistoryBacklog m_backlog;
    bool m_backlogMade = false;
    bool m_backlogHolds = false;
    std::shared_ptr<ClockAlarm> m_retry; // this object's thread's

    std::atomic<bool> m_draining = false; // the check and deletions by age stop: the program is quitting

    mutable std::mutex m_state; // the seven below
    std::shared_ptr<HistoryConnection> m_writer; // none until opened, and when no database could be had
    std::shared_ptr<HistoryConnection> m_reader; // the writer's connection when the file has no second one
    std::shared_ptr<HistoryWal> m_heldWal; // while the file's check has not passed
    qint64 m_lastRowAtOpen = 0;
    std::weak_ptr<HistoryConnection> m_file; // the file's writer, while it is open
    QString m_storageWarning;
    bool m_warnsOfUnwrittenRows = false; // the warning is tellRowsUnwritten()'s

    std::mutex m_interruptible; // the statements the quit stops: the two below
    std::shared_ptr<HistoryConnection> m_checking;
    std::shared_ptr<HistoryConnection> m_deleting; // the low-priority thread's, kept between batches

    // Last, so they end first, while everything their tasks use is still there.
    HistoryThreads m_threads;
};

} // namespace mv

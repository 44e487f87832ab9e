#pragma once

#include <QString>

#include <memory>
#include <mutex>

struct sqlite3;

namespace mv {

class HistoryWal;

// One SQLite connection to the run history, closed when the last user lets go of it. It is used by one
// thread at a time: whoever uses it holds `lock`.
class HistoryConnection {
public:
    // The history file at `path` for writing, when it holds a usable database (or nothing yet). A file that
    // is not a database, or whose first page is damaged, is refused before anything could be written to
    // it; so is anything but a regular file, and a file in a folder that is not the user's alone. `reason`
    // then says why.
    // `wal`, when given, is the file's log held until its check passes: this connection then checkpoints
    // nothing into the file, not even when it closes.
    static std::shared_ptr<HistoryConnection> openFile(
        const QString& path, QString& reason, std::shared_ptr<HistoryWal> wal = {});
    // A second connection to the file that only reads, so the views' reads never wait for a write.
    static std::shared_ptr<HistoryConnection> openReader(
        const QString& path, std::shared_ptr<HistoryWal> wal = {});
    static std::shared_ptr<HistoryConnection> openInMemory();

    HistoryConnection(sqlite3* handle, std::shared_ptr<HistoryWal> wal);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    enum class Check { sound, damaged, unknown };
    // Whether the whole file reads as SQLite wrote it, every index against its table included. Unknown when
    // another process holds the file locked or interrupt() stopped the check.
    Check integrityCheck();
    // Stops the statement this connection runs now, from any thread; it ends as failed.
    void interrupt();
    // Whether the file keeps its log beside it, where writes wait until a checkpoint moves them in.
    bool inWalMode();
    // Ends the hold of the file's log once its check passed: the log's frames move into the file from the
    // next commit or close on. `framesPerCheckpoint` is how long the log grows between two moves.
    void releaseWal(int framesPerCheckpoint);

    sqlite3* const handle;
    std::mutex lock;

private:
    void holdWal();

    // Last, so that it goes after the connection has closed.
    std::shared_ptr<HistoryWal> m_wal;
};

} // namespace mv

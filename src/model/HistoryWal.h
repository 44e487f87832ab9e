#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace mv {

// The write-ahead log beside a history file whose check has not passed yet. Until it passes, the file's
// connections checkpoint nothing into it, so this session's writes wait in the log, where a crash keeps them
// too. Should the file fail its check, the log is put back as it was when the file was opened, once the last
// connection to the file has closed: the damaged file is then left exactly as it was found.
class HistoryWal {
public:
    // Notes the log of the database at `databasePath` as it is now, before any connection opens it.
    explicit HistoryWal(const QString& databasePath);
    // Puts the log back when the file was abandoned.
    ~HistoryWal();
    HistoryWal(const HistoryWal&) = delete;
    HistoryWal& operator=(const HistoryWal&) = delete;

    // The file failed its check: what this session wrote into the log goes when the last connection closes.
    void abandon();

private:
    const QString m_walPath;
    const QString m_indexPath;
    qint64 m_size = 0; // 0 when there was no log
    QByteArray m_header; // its salts change when SQLite starts the log afresh
    std::atomic<bool> m_abandoned = false;
};

} // namespace mv

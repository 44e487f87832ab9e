#pragma once

#include "model/BackupRunRecord.h"

#include <QString>

#include <expected>
#include <vector>

namespace mv {

// The rows the run history could not write (its disk was full), kept in a file beside it whose room is
// reserved while a run is under way: what the run did still reaches the history once it can be written
// again, later in the session or at the next launch. The file holds the rows as a JSON array, ended by a
// NUL byte, within its reserved room. Used by one thread at a time.
class HistoryBacklog {
public:
    struct Row {
        BackupRunRecord record;
        // The row's start is in the history already: only its end is to be written.
        bool started = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // How much room is reserved.
    static constexpr qint64 reservedBytes = 64 * 1024;

    explicit HistoryBacklog(QString path);

    const QString& path() const { return m_path; }

    // Makes the file with its reserved room, keeping what it holds. False when there is no room for it; a
    // file made for nothing is not left behind.
    bool reserve();
    // The rows held, in the order they were kept; none when there is no file. Why they cannot be read when
    // the file is not one the history wrote.
    std::expected<std::vector<Row>, QString> read() const;
    // Replaces the rows held by `rows`, within the reserved room, and waits until they are on the disk.
    // False when they could not all be kept, or there is no file.
    bool write(const std::vector<Row>& rows);
    void remove();

private:
    const QString m_path;
};

} // namespace mv

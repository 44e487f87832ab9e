#pragma once

#include "model/BackupRunRecord.h"
#include "model/Enumerations.h"
#include "model/HistoryStats.h"
#include "platform/CoalescedCall.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

namespace mv {

class FileManager;
class HistoryRepository;

// The history as the views read it: the totals and the newest runs, loaded off the main thread and kept as
// the one copy every view shows, and the filtered reads of the Activity list. It follows the history's own
// announcements of every write, whoever made it, and reads only what a burst of them changed: the rows
// written and the totals. A removal, or more rows written than it keeps, reads everything again. changed()
// says a new copy is in. Lives on the main thread.
class HistoryFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int recentRunLimit = 120;

    struct Filter {
        QString query;
        std::optional<RunResult> result;
        std::optional<QUuid> jobID;
    };

    HistoryFeed(HistoryRepository& history, FileManager& fileManager, QObject* parent = nullptr);

    const HistoryStats& stats() const { return m_stats; }
    // Newest first, at most recentRunLimit.
    const std::vector<BackupRunRecord>& recentRuns() const { return m_recentRuns; }

    // The newest `limit` runs that match `filter`, read on the history's thread.
    QFuture<std::vector<BackupRunRecord>> search(int limit, const Filter& filter);
    // The run `id` when it matches `filter`, read on the history's thread.
    QFuture<std::optional<BackupRunRecord>> searchRun(const QUuid& id, const Filter& filter);

    // Puts the run `id` as read after a write (none once it is gone or no longer matches) in its place in
    // `runs`, the newest `limit` runs of a read, newest first as the history orders them. False when that
    // left a full list shorter: the run that follows its last is not in it, and the list must be read anew.
    static bool place(std::vector<BackupRunRecord>& runs, int limit, const QUuid& id,
        const std::optional<BackupRunRecord>& run);

    void deleteRun(const QUuid& id);
    void clear();
    // Writes the export into the support folder and shows it in the file manager; a failure is told with
    // failed().
    void exportHistory();

Q_SIGNALS:
    // A new copy is in: after rowsWritten() or reloaded().
    void changed();
    // The copy took these rows as they were written, and nothing was removed meanwhile.
    void rowsWritten(const QList<QUuid>& ids);
    // The copy was read anew: rows may have gone.
    void reloaded();
    void failed(const QString& message);

private:
    // Reads what the writes announced since the last call changed.
    void follow();
    // Reads the totals and the newest runs.
    void reload();
    // Reads the totals and the rows `ids`.
    void readRows(const QList<QUuid>& ids);

    HistoryRepository& m_history;
    FileManager& m_fileManager;
    HistoryStats m_stats;
    std::vector<BackupRunRecord> m_recentRuns;
    QSet<QUuid> m_written; // rows written since the last read
    bool m_readAll = true; // rows were removed since the last read, or nothing was read yet
    CoalescedCall m_follow;
};

} // namespace mv

#include "ui/models/shared/HistoryFeed.h"

#include "model/FileSystemError.h"
#include "model/HistoryRepository.h"
#include "platform/FileManager.h"
#include "platform/WhenFinished.h"

#include <algorithm>

namespace mv {

HistoryFeed::HistoryFeed(HistoryRepository& history, FileManager& fileManager, QObject* parent)
    : QObject(parent)
    , m_history(history)
    , m_fileManager(fileManager)
    , m_follow(this, [this] { follow(); })
{
    const auto written = [this](const QUuid& id) {
        m_written.insert(id);
        m_follow.request();
    };
    const auto removed = [this] {
        m_readAll = true;
        m_follow.request();
    };
    connect(&history, &HistoryRepository::rowAdded, this, written);
    connect(&history, &HistoryRepository::rowChanged, this, written);
    connect(&history, &HistoryRepository::rowRemoved, this, removed);
    connect(&history, &HistoryRepository::rowsRemoved, this, removed);
    m_follow.request();
}

void HistoryFeed::follow()
{
    if (m_readAll || m_written.size() > recentRunLimit) {
        reload();
        return;
    }
    if (!m_written.isEmpty())
        readRows(m_written.values());
}

// The history answers on its own thread, in the order asked, and the answers reach this thread in that
// order: each one read is applied, and the last one asked is the one that stays.
void HistoryFeed::reload()
{
    m_readAll = false;
    m_written.clear();
    QFuture<HistoryStats> stats = m_history.statsAsync();
    QFuture<std::vector<BackupRunRecord>> runs = m_history.fetchAsync(recentRunLimit, 0);
    whenFinished(runs, this, [this, stats](QFuture<std::vector<BackupRunRecord>> loaded) {
        m_stats = stats.result();
        m_recentRuns = loaded.result();
        Q_EMIT reloaded();
        Q_EMIT changed();
    });
}

void HistoryFeed::readRows(const QList<QUuid>& ids)
{
    m_written.clear();
    std::vector<QFuture<std::optional<BackupRunRecord>>> rows;
    for (const QUuid& id : ids)
        rows.push_back(m_history.fetchRunAsync(id));
    // Asked last, so answered last: the rows are in when the totals are.
    QFuture<HistoryStats> stats = m_history.statsAsync();
    whenFinished(stats, this, [this, ids, rows](QFuture<HistoryStats> totals) {
        m_stats = totals.result();
        bool complete = true;
        for (qsizetype i = 0; i < ids.size(); ++i)
            complete = place(m_recentRuns, recentRunLimit, ids[i], rows[std::size_t(i)].result()) && complete;
        if (!complete) {
            // A row left the full list: the one after the last is not here.
            m_readAll = true;
            m_follow.request();
        }
        Q_EMIT rowsWritten(ids);
        Q_EMIT changed();
    });
}

bool HistoryFeed::place(
    std::vector<BackupRunRecord>& runs, int limit, const QUuid& id, const std::optional<BackupRunRecord>& run)
{
    const std::size_t full = std::size_t(std::max(limit, 0));
    const bool wasFull = runs.size() >= full;
    std::erase_if(runs, [&](const BackupRunRecord& held) { return held.id == id; });
    if (run) {
        // A full list does not know the runs after its last: a run that would go last stays out of it.
        const auto at = std::find_if(runs.begin(), runs.end(),
            [&](const BackupRunRecord& held) { return held.startedAt < run->startedAt; });
        if (at != runs.end() || !wasFull)
            runs.insert(at, *run);
        if (runs.size() > full)
            runs.pop_back();
    }
    return !wasFull || runs.size() >= full;
}

QFuture<std::vector<BackupRunRecord>> HistoryFeed::search(int limit, const Filter& filter)
{
    return m_history.fetchAsync(limit, 0, filter.query, filter.result, filter.jobID);
}

QFuture<std::optional<BackupRunRecord>> HistoryFeed::searchRun(const QUuid& id, const Filter& filter)
{
    return m_history.fetchRunAsync(id, filter.query, filter.result, filter.jobID);
}

void HistoryFeed::deleteRun(const QUuid& id)
{
    m_history.deleteRun(id);
}

void HistoryFeed::clear()
{
    m_history.clear();
}

// The rows are read and written out on the history's own thread; the file is shown once it is there.
void HistoryFeed::exportHistory()
{
    whenFinished(m_history.exportCSVFileAsync(), this, [this](QFuture<QString> written) {
        try {
            m_fileManager.reveal(written.result());
        } catch (const FileSystemError& error) {
            Q_EMIT failed(QStringLiteral("The history could not be exported: ") + error.description());
        }
    });
}

} // namespace mv

#include "ui/models/dashboard/ActivityHistory.h"

#include "platform/Clock.h"
#include "platform/WhenFinished.h"
#include "ui/models/dashboard/ActivitySectionLogic.h"
#include "ui/models/shared/HistoryFeed.h"

#include <utility>

namespace mv {

ActivityHistory::ActivityHistory(HistoryFeed& feed, Clock& clock, Measuring measuring, QObject* parent)
    : QObject(parent)
    , m_feed(feed)
    , m_clock(clock)
    , m_measuring(std::move(measuring))
    , m_read(this, [this] { read(); })
{
    // Every write reaches the feed, a run's ending included: a row that only changed is read again too.
    connect(&feed, &HistoryFeed::rowsWritten, this, &ActivityHistory::follow);
    connect(&feed, &HistoryFeed::reloaded, this, &ActivityHistory::reload);
}

void ActivityHistory::setQuery(const QString& query)
{
    m_query = query;
    reload();
}

void ActivityHistory::setResultFilter(const std::optional<RunResult>& result)
{
    m_resultFilter = result;
    reload();
}

void ActivityHistory::setJobFilter(const std::optional<QUuid>& jobID)
{
    m_jobFilter = jobID;
    reload();
}

void ActivityHistory::reload()
{
    m_readingAll = true;
    m_read.request();
}

void ActivityHistory::deleteRun(const QUuid& id)
{
    m_feed.deleteRun(id);
}

void ActivityHistory::clear()
{
    m_feed.clear();
}

void ActivityHistory::exportHistory()
{
    m_feed.exportHistory();
}

// The history reads on its own thread, and the grouping by day and the measuring run on a worker, so a long
// history never holds the window.
void ActivityHistory::read()
{
    const quint64 generation = ++m_generation;
    m_readingAll = true;
    m_written.clear();
    QFuture<std::vector<BackupRunRecord>> searching
        = m_feed.search(ActivitySectionLogic::recordLimit, { m_query, m_resultFilter, m_jobFilter });
    thenOnWorker(
        searching, this,
        [now = m_clock.now(), measure = m_measuring ? m_measuring() : MeasureStep()](
            std::vector<BackupRunRecord> records) {
            Load load;
            load.rows = ActivityListModel::rowsFor(records, now);
            if (measure)
                load.measures = measure(load.rows);
            load.records = std::move(records);
            return load;
        },
        [this, generation](QFuture<Load> done) {
            if (generation != m_generation)
                return;
            const Load& load = done.result();
            m_readingAll = false;
            m_records = load.records;
            Q_EMIT loaded(load);
            if (!m_written.isEmpty())
                readRows(std::exchange(m_written, {}).values());
        });
}

void ActivityHistory::follow(const QList<QUuid>& ids)
{
    // Before the first read there is nothing to update: that read sees the writes.
    if (m_generation == 0 || ids.isEmpty())
        return;
    // A read of everything asked before these writes may not see them: they are read once it is in.
    if (m_readingAll) {
        for (const QUuid& id : ids)
            m_written.insert(id);
        return;
    }
    readRows(ids);
}

// The rows are read in the order asked, after every earlier read, so each answer goes onto the runs the
// answers before it left.
void ActivityHistory::readRows(const QList<QUuid>& ids)
{
    const quint64 generation = m_generation;
    const HistoryFeed::Filter filter { m_query, m_resultFilter, m_jobFilter };
    std::vector<QFuture<std::optional<BackupRunRecord>>> rows;
    for (const QUuid& id : ids)
        rows.push_back(m_feed.searchRun(id, filter));
    whenFinished(rows.back(), this, [this, generation, ids, rows](QFuture<std::optional<BackupRunRecord>>) {
        // A read of everything asked since covers these rows.
        if (generation != m_generation || m_readingAll)
            return;
        bool complete = true;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            complete = HistoryFeed::place(m_records, ActivitySectionLogic::recordLimit, ids[i],
                           rows[std::size_t(i)].result())
                && complete;
        }
        if (!complete) {
            reload();
            return;
        }
        Q_EMIT loaded({ m_records, ActivityListModel::rowsFor(m_records, m_clock.now()), {} });
    });
}

} // namespace mv

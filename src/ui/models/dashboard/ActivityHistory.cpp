#include "ui/models/dashboard/ActivityHistory.h"

#include "platform/Clock.h"
#include "platform/WhenFinished.h"
#include "ui/models/dashboard/ActivitySectionLogic.h"
#include "ui/models/shared/HistoryFeed.h"

namespace mv {

ActivityHistory::ActivityHistory(HistoryFeed& feed, Clock& clock, Measuring measuring, QObject* parent)
    : QObject(parent)
    , m_feed(feed)
    , m_clock(clock)
    , m_measuring(std::move(measuring))
    , m_read(this, [this] { read(); })
{
    // Every write reaches the feed, a run's ending included: a row that only changed is read again too.
    connect(&feed, &HistoryFeed::changed, this, &ActivityHistory::reload);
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
            if (generation == m_generation)
                Q_EMIT loaded(done.result());
        });
}

} // namespace mv

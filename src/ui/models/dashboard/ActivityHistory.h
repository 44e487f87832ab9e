#pragma once

#include "model/BackupRunRecord.h"
#include "model/Enumerations.h"
#include "platform/CoalescedCall.h"
#include "ui/models/dashboard/ActivityListModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace mv {

class Clock;
class HistoryFeed;

// The run history as the Activity section shows it: the newest runs (at most
// ActivitySectionLogic::recordLimit) that match the search text and the result and job filters, read on the
// history's thread and made into the list's rows on a worker, with whatever the view measures of them. It
// reads them all again when the search or a filter changes and when the history was read anew (rows may have
// gone); a write reads only the rows it wrote, which take their place in the runs handed on last, and that
// load is handed on unmeasured. Only the newest read is handed on. A read answered after this object went
// never starts its worker step. It also carries the section's edits of the history (a deletion, clearing,
// the export).
class ActivityHistory : public QObject {
    Q_OBJECT
public:
    // What one read brings back.
    struct Load {
        std::vector<BackupRunRecord> records;
        ActivityListModel::Rows rows;
        // What the view's measuring step made of the rows; empty without one, and after a write, whose rows
        // the view measures itself as it shows them.
        std::any measures;
    };
    // Measures a read's rows for the view. It runs on a worker: it uses only what it is handed and what it
    // makes itself, never an object of the main thread.
    using MeasureStep = std::function<std::any(const ActivityListModel::Rows& rows)>;
    // Asked on the main thread as each read starts, for the step that measures that read: the view hands
    // the step what it needs of itself then (its size, say) by value.
    using Measuring = std::function<MeasureStep()>;

    ActivityHistory(HistoryFeed& feed, Clock& clock, Measuring measuring, QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    const std::optional<RunResult>& resultFilter() const { return m_resultFilter; }
    const std::optional<QUuid>& jobFilter() const { return m_jobFilter; }
    void setQuery(const QString& query);
    void setResultFilter(const std::optional<RunResult>& result);
    void setJobFilter(const std::optional<QUuid>& jobID);
    // Reads everything again at the next turn of the event loop.
    void reload();

    void deleteRun(const QUuid& id);
    void clear();
    // Writes the history's export into the support folder and shows it in the file manager.
    void exportHistory();

Q_SIGNALS:
    void loaded(const mv::ActivityHistory::Load& load);

private:
    void read();
    // The history wrote the rows `ids`.
    void follow(const QList<QUuid>& ids);
    void readRows(const QList<QUuid>& ids);

    HistoryFeed& m_feed;
    Clock& m_clock;
    Measuring m_measuring;
    QString m_query;
    std::optional<RunResult> m_resultFilter;
    std::optional<QUuid> m_jobFilter;
    quint64 m_generation = 0; // only the newest read is handed on
    std::vector<BackupRunRecord> m_records; // the runs handed on last
    bool m_readingAll = false; // a read of everything is asked and not handed on yet
    QSet<QUuid> m_written; // rows written since that read was asked, read once it is handed on
    CoalescedCall m_read;
};

} // namespace mv

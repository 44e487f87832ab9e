#pragma once

#include "model/BackupJob.h"
#include "model/BackupRunRecord.h"
#include "model/DestinationDisplayStatus.h"
#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace mv {

class ActiveRunsOverviewCard;
class HealthCard;
class SectionHeader;
class MetricView;
class OverviewJobRow;
struct ViewContext;

// What the dashboard hands a section: open a job's editor, show a run's log.
struct SectionCallbacks {
    std::function<void(const BackupJob&)> openEditor;
    std::function<void(const BackupRunRecord&)> showLog;
};

// The dashboard's first page: the overall health, the live runs, four summary figures, the jobs and the most
// recent runs. It follows the configuration, the status board and the history; a burst of changes is one
// refresh. The health and active-runs cards follow what they show by themselves. Every age it shows is told
// from the status board's moment and told again, in place, whenever the board's ages change.
class OverviewSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int recentRunsShown = 6;
    // Job rows made at once. Further rows are made once the event loop has run: thousands made in one go
    // would hold it, and each new widget searches Qt's queue of posted events, which would only grow.
    static constexpr std::size_t jobRowsPerBatch = 100;

    OverviewSection(ViewContext& context, SectionCallbacks callbacks, QWidget* parent = nullptr);
    // Reads the state again now.
    void refresh();

    ActiveRunsOverviewCard* activeRunsCard() const { return m_activeRuns; }
    QList<MetricView*> metricCards() const { return m_metrics; }
    SectionHeader* jobsHeader() const { return m_jobsHeader; }
    SectionHeader* activityHeader() const { return m_activityHeader; }

private:
    void refreshJobs();
    // Adds the rows of the shown jobs from `first` on to the card being filled, a batch now and the rest
    // later; the full card takes the place of the shown one.
    void addJobRows(std::size_t first);
    void placeJobs(QWidget* content);
    void refreshRecentRuns();
    void showAges();
    void openJob(const BackupJob& shown);
    void runJob(const BackupJob& shown);

    ViewContext& m_context;
    SectionCallbacks m_callbacks;
    HealthCard* m_health;
    ActiveRunsOverviewCard* m_activeRuns;
    QList<MetricView*> m_metrics;
    SectionHeader* m_jobsHeader;
    SectionHeader* m_activityHeader;
    QVBoxLayout* m_jobsColumn;
    QVBoxLayout* m_activityColumn;
    QWidget* m_jobsContent = nullptr;
    // The jobs card being filled, not shown yet.
    QPointer<QWidget> m_jobsBuilding;
    QWidget* m_activityContent = nullptr;
    // What the lists were last built from, so an unchanged list keeps its rows (and their pulse and hover).
    // Only what a row shows counts: a job's next run, which every scheduler tick may move, leaves thousands
    // of rows standing, and a row acts on the job as it is now. A row's status and age change in place.
    struct ShownJob {
        BackupJob job;
        DestinationDisplayStatus status;
        bool sameRow(const ShownJob& other) const;
        bool operator==(const ShownJob& other) const
        {
            return sameRow(other) && status == other.status && job.lastActivity() == other.job.lastActivity();
        }
    };
    std::vector<ShownJob> m_jobsShown;
    std::vector<BackupRunRecord> m_runsShown;
    std::optional<QDateTime> m_lastSuccessShown;
    CoalescedCall m_refresh;

    bool showStatusesInPlace(const std::vector<ShownJob>& shown);
    // The rows made so far of the jobs card shown or being filled.
    QList<OverviewJobRow*> jobRows() const;
};

} // namespace mv

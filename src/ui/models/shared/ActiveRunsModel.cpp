/*
 * Keeps a list model of the coordinator's runs and tells views, by run key, what changed.
 * Coordinator signals reach it two ways. Added and removed runs, and runs whose phase, message or
 * names changed, request a full refresh() through m_membership. Changes to figures alone go
 * through a single-shot timer so they refresh at most once per progressInterval. refresh()
 * compares the new list with the rows held before and emits one signal per run: added, state
 * changed, figures changed or removed.
 */
#include "ui/models/shared/ActiveRunsModel.h"

#include "coordination/BackupCoordinator.h"
#include "coordination/RunPhaseGroups.h"

#include <algorithm>

namespace mv {

namespace {

// Figures are left out, so two snapshots that differ only in bytes or speed count as the same
// state.
bool sameState(const ActiveRun& a, const ActiveRun& b)
{
    return a.progress.phase == b.progress.phase && a.progress.message == b.progress.message
        && a.jobName == b.jobName && a.destinationName == b.destinationName;
}

} // namespace

ActiveRunsModel::ActiveRunsModel(BackupCoordinator& coordinator, QObject* parent)
    : IdentityListModel<ActiveRun>(parent)
    , m_coordinator(coordinator)
    , m_membership(this, [this] { refresh(); })
{
    // Single-shot, because takeFigures() starts it anew for each wait.
    m_figures.setSingleShot(true);
    connect(&m_figures, &QTimer::timeout, this, &ActiveRunsModel::refresh);
    connect(&m_coordinator, &BackupCoordinator::runAdded, this, [this] { m_membership.request(); });
    connect(&m_coordinator, &BackupCoordinator::runRemoved, this, [this] { m_membership.request(); });
    connect(&m_coordinator, &BackupCoordinator::runChanged, this, &ActiveRunsModel::take);
    refresh();
}

// A change of phase or message is a change of status: it is not held back with the figures.
void ActiveRunsModel::take(const RunKey& key)
{
    const std::optional<ActiveRun> now = m_coordinator.run(key);
    const std::optional<ActiveRun> shown = run(key);
    // A run the coordinator no longer has, or one not shown yet, changes membership and so needs
    // the full refresh.
    if (!now || !shown || !sameState(*now, *shown))
        m_membership.request();
    else
        takeFigures();
}

void ActiveRunsModel::takeFigures()
{
    // A pending timer will already take these figures, so the wait is not pushed back.
    if (m_figures.isActive())
        return;
    // For example, 30 ms after the last refresh the wait is 70 ms; after 150 ms it is max(0, -50),
    // which is 0, so the refresh fires at once. Before any refresh the timer is invalid, waited
    // counts as the full 100 ms and the wait is 0.
    const qint64 waited = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : progressInterval.count();
    m_figures.start(std::chrono::milliseconds(std::max<qint64>(0, progressInterval.count() - waited)));
}

void ActiveRunsModel::refresh()
{
    // Whatever figures were waiting are taken now.
    m_figures.stop();
    m_sinceRefresh.restart();
    // The old rows are copied before apply() replaces them, since the comparison needs both.
    QHash<RunKey, ActiveRun> before;
    for (const ActiveRun& row : rows())
        before.insert(row.key, row);
    const QList<ActiveRun> runs = m_coordinator.runs();
    apply(runs);
    for (const ActiveRun& row : runs) {
        const auto known = before.constFind(row.key);
        if (known == before.cend())
            Q_EMIT runAdded(row.key);
        else if (!sameState(*known, row))
            Q_EMIT runStateChanged(row.key);
        else if (*known != row)
            Q_EMIT runFiguresChanged(row.key);
        // Each key matched here is dropped, so only runs that are no longer present stay in
        // before.
        before.remove(row.key);
    }
    for (auto gone = before.cbegin(); gone != before.cend(); ++gone)
        Q_EMIT runRemoved(gone.key());
}

std::optional<ActiveRun> ActiveRunsModel::run(const RunKey& key) const
{
    const auto found = std::find_if(
        rows().cbegin(), rows().cend(), [&key](const ActiveRun& row) { return row.key == key; });
    if (found == rows().cend())
        return std::nullopt;
    return *found;
}

QList<ActiveRun> ActiveRunsModel::liveRuns() const
{
    return liveOldestFirst(rows());
}

int ActiveRunsModel::activeCount() const
{
    return countActive(rows());
}

QString ActiveRunsModel::identity(const ActiveRun& row) const
{
    return row.id();
}
QVariant ActiveRunsModel::data(const QModelIndex& index, int role) const
{
    // Views read whole runs through run(), so only the display role answers, with the job's name.
    if (role != Qt::DisplayRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return rows().at(index.row()).jobName;
}

} // namespace mv

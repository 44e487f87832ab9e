/*
 * Builds the dashboard's overview page from the view context: the health and active-runs cards, a
 * row of four metric cards, and a lower row where the jobs and the recent runs share the width
 * equally. Changes to the configuration, the job statuses, the history and the last success go
 * through `m_refresh`, so a burst of them becomes one `refresh`, while `agesChanged` only retells
 * ages through `showAges`. A job list that has really changed is built on a hidden card in batches
 * of `jobRowsPerBatch`, one batch now and the next by queued call, and `placeJobs` swaps the full
 * card in below the header. A change of status or age alone updates the rows already made instead.
 * The recent runs are the first `recentRunsShown` of the history, rebuilt only when they differ
 * from those last shown.
 */
#include "ui/dashboard/OverviewSection.h"

#include "model/ConfigurationStore.h"
#include "model/Format.h"
#include "ui/dashboard/ActiveRunsOverviewCard.h"
#include "ui/dashboard/ActivityListCard.h"
#include "ui/dashboard/HealthCard.h"
#include "ui/dashboard/OverviewJobRow.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MetricView.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/SectionDerivations.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

namespace {

// Indexes into `m_metrics`, so the order here must match the order the cards are made in the
// constructor.
enum Metric { lastSuccess, transferred, recordedRuns, warnings };

// No job with warnings shows in the success colour, and one or more in the warning colour: a count
// of 0 gives success, 3 gives warning.
PaletteColor warningTint(int count)
{
    return count >= 1 ? Palette::warning : Palette::success;
}

// The clock over "No runs recorded yet", on a card.
QWidget* noRunsCard(QWidget* parent)
{
    auto* card = new CardSurface(10, false, std::nullopt, parent);
    auto* stack = new QVBoxLayout(card);
    // The top and bottom margins of 28 give the empty card its height, since it holds only the
    // symbol and one line.
    stack->setContentsMargins(0, 28, 0, 28);
    stack->setSpacing(8);
    stack->addWidget(
        new SymbolImage(QStringLiteral("clock"), 24, SymbolWeight::light, Palette::labelTertiary, card), 0,
        Qt::AlignHCenter);
    stack->addWidget(
        new TextLabel(QStringLiteral("No runs recorded yet"), kitFont(15), Palette::labelSecondary, card), 0,
        Qt::AlignHCenter);
    return card;
}

// A column of the row that the jobs and the recent activity share equally: what its content would like to be
// wide is ignored, so a long line in one cannot take the other's half; the line is cut instead.
QWidget* equalColumn(QVBoxLayout* column, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->setContentsMargins(0, 0, 0, 0);
    // The column layouts are made without a parent in the constructor, so the holder takes them
    // here.
    holder->setLayout(column);
    return holder;
}

} // namespace

// The two header buttons navigate through the context's requests. `m_refresh` is given `refresh`
// as the call that the signals connected below request.
OverviewSection::OverviewSection(ViewContext& context, SectionCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_callbacks(std::move(callbacks))
    , m_health(new HealthCard(context, this))
    , m_activeRuns(new ActiveRunsOverviewCard(context.runs, context.jobs, context.commands, this))
    , m_jobsHeader(new SectionHeader(
          QStringLiteral("Jobs"), 0, QStringLiteral("arrow.up.right"), QStringLiteral("Open Backup Jobs"),
          [&context] {
              // The Backup Jobs page, not the overview this button sits on.
              context.requests.requestNavigation({ NavigationRequest::Target::job, std::nullopt });
          },
          this))
    , m_activityHeader(new SectionHeader(
          QStringLiteral("Recent activity"), std::nullopt, QStringLiteral("arrow.up.right"),
          QStringLiteral("Open Activity"),
          [&context] {
              // Opens the Activity page.
              context.requests.requestNavigation({ NavigationRequest::Target::activity, std::nullopt });
          },
          this))
    , m_jobsColumn(new QVBoxLayout)
    , m_activityColumn(new QVBoxLayout)
    , m_refresh(this, [this] { refresh(); })
{
    // Same order as `Metric`. The tints given here stand until the first `refresh`, which sets
    // each value and colour again and retints the warnings card by its count.
    m_metrics = {
        new MetricView(MetricView::Style::card, QStringLiteral("Last successful backup"),
            QStringLiteral("checkmark.seal"), Palette::success, this),
        new MetricView(MetricView::Style::card, QStringLiteral("Data transferred"),
            QStringLiteral("arrow.up.arrow.down"), Palette::accent, this),
        new MetricView(MetricView::Style::card, QStringLiteral("Recorded runs"),
            QStringLiteral("clock.arrow.circlepath"), Palette::offline, this),
        new MetricView(MetricView::Style::card, QStringLiteral("Jobs with warnings"),
            QStringLiteral("exclamationmark.triangle"), Palette::success, this),
    };
    auto* metricsRow = new QHBoxLayout;
    metricsRow->setSpacing(12);
    // A stretch of 1 each gives the four cards equal widths.
    for (MetricView* card : std::as_const(m_metrics))
        metricsRow->addWidget(card, 1);

    m_jobsColumn->setSpacing(10);
    m_jobsColumn->addWidget(m_jobsHeader);
    m_activityColumn->setSpacing(10);
    m_activityColumn->addWidget(m_activityHeader);
    auto* lowerRow = new QHBoxLayout;
    lowerRow->setSpacing(16);
    // Equal stretch, together with the holders' ignored horizontal size hint, keeps the two
    // columns at half the row each, whatever their content.
    lowerRow->addWidget(equalColumn(m_jobsColumn, this), 1);
    lowerRow->addWidget(equalColumn(m_activityColumn, this), 1);
    // The stretch goes in after the header, so index 1 is always the slot between them.
    // `placeJobs` and `refreshRecentRuns` insert their content there.
    m_jobsColumn->addStretch(1);
    m_activityColumn->addStretch(1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(m_health);
    page->addWidget(m_activeRuns);
    page->addLayout(metricsRow);
    page->addLayout(lowerRow);
    // Holds the cards at the top when the page is taller than they need.
    page->addStretch(1);

    // Each source only asks for a refresh; `m_refresh` folds the requests that arrive together
    // into one call.
    const auto later = [this] { m_refresh.request(); };
    connect(&context.configuration, &ConfigurationStore::changed, this, later);
    connect(&context.status, &StatusBoard::jobStatusChanged, this, later);
    // Of the summary's changes, only a new last success is a reason to look again.
    connect(&context.status, &StatusBoard::summaryChanged, this, [this, later] {
        // Compares with the value `refresh` last displayed, so any other change of the summary
        // causes no refresh.
        if (m_context.status.summary().lastSuccessfulBackup != m_lastSuccessShown)
            later();
    });
    connect(&context.history, &HistoryFeed::changed, this, later);
    // Ages alone are retold in place, without rereading the configuration or the history.
    connect(&context.status, &StatusBoard::agesChanged, this, &OverviewSection::showAges);
    // The first build happens here and now, except any job rows past the first batch.
    refresh();
}

void OverviewSection::refresh()
{
    // The stats are read from the history feed once, for both the transferred and the
    // recorded-runs figures.
    const HistoryStats& stats = m_context.history.stats();
    const int warningJobs = warningCount(m_context.configuration.config().jobs, m_context.status);
    // Recorded before it is formatted, so the `summaryChanged` filter compares against exactly
    // what the card shows.
    m_lastSuccessShown = m_context.status.summary().lastSuccessfulBackup;
    m_metrics[lastSuccess]->setValue(
        Format::age(m_lastSuccessShown, m_context.status.moment()), Palette::success);
    m_metrics[transferred]->setValue(Format::bytes(stats.totalBytes), Palette::accent);
    m_metrics[recordedRuns]->setValue(Format::grouped(stats.totalRuns), Palette::offline);
    // The number also picks the tint, through `warningTint`.
    m_metrics[warnings]->setValue(QString::number(warningJobs), warningTint(warningJobs));

    refreshJobs();
    refreshRecentRuns();
}

// Turns the configured jobs and their current statuses into the list to show, then keeps, updates
// or rebuilds the rows. The header's count is set each time, even when the rows stay.
void OverviewSection::refreshJobs()
{
    const QList<BackupJob>& jobs = m_context.configuration.config().jobs;
    std::vector<ShownJob> shown;
    for (const BackupJob& job : jobs)
        shown.push_back({ job, m_context.status.jobStatus(job.id) });
    m_jobsHeader->setCount(jobs.size());
    // The list is kept only when something is shown or being built. On the first call both lists
    // are empty and equal, but neither card exists yet, so the empty state is still built.
    if ((m_jobsContent || m_jobsBuilding) && shown == m_jobsShown)
        return;
    // When only statuses or ages moved, the rows take them and no card is built.
    if (showStatusesInPlace(shown))
        return;
    m_jobsShown = shown;
    // A card still half filled for an older list is dropped, and the queued call for its next
    // batch goes with it. `m_jobsBuilding` is a `QPointer`, so it reads null afterwards.
    delete m_jobsBuilding;

    // With no jobs, the empty state offers to add one and takes the list's place at once, with no
    // batching.
    if (shown.empty()) {
        auto* empty = new EmptyStateView(QStringLiteral("tray"), QStringLiteral("No backup jobs yet"),
            QStringLiteral("Add a folder and choose where its copies should live."),
            QStringLiteral("Add Backup"), [this] {
                m_context.requests.requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
            });
        placeJobs(cardSurface(empty, 10));
        return;
    }
    // Filled while hidden and shown whole: each row shown in a visible list would lay out the whole list.
    auto* card = new CardSurface(10, false, std::nullopt, this);
    // Hidden, and not yet in any layout: `placeJobs` inserts and shows it once the last batch is
    // in.
    card->hide();
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Set before `addJobRows`, which fills whatever card this points to.
    m_jobsBuilding = card;
    addJobRows(0);
}

// Only statuses or ages moved (a destination found offline, a run started or ended): the rows made so far
// take them in place, those still to come are made with them, and thousands of jobs are not made again.
bool OverviewSection::showStatusesInPlace(const std::vector<ShownJob>& shown)
{
    // Works only on a card that exists and holds the same number of jobs as before.
    if (!(m_jobsBuilding || m_jobsContent) || shown.size() != m_jobsShown.size())
        return false;
    // Each position must show the same job with the same name, mode, enabled state and destination
    // count. Anything else needs new rows.
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (!shown[i].sameRow(m_jobsShown[i]))
            return false;
    // While a card is still being filled, there are fewer rows than jobs; the rows still to come
    // are made from `m_jobsShown` as updated below.
    const QList<OverviewJobRow*> rows = jobRows();
    if (std::size_t(rows.size()) > shown.size())
        return false;
    // Row i must belong to the job at position i, or the statuses would land on the wrong rows.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i]->job().id != shown[std::size_t(i)].job.id)
            return false;
    const QDateTime& moment = m_context.status.moment();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ShownJob& next = shown[std::size_t(i)];
        // The status is set only on rows whose status changed, but every row's age is formatted
        // again against the current moment.
        if (next.status != m_jobsShown[std::size_t(i)].status)
            rows[i]->showStatus(next.status);
        rows[i]->showLastActivity(Format::age(next.job.lastActivity(), moment));
    }
    // Later batches of a card still being filled read this list, so their rows are made with the
    // new statuses.
    m_jobsShown = shown;
    return true;
}

QList<OverviewJobRow*> OverviewSection::jobRows() const
{
    // Prefers the card being filled, because its rows are the ones `m_jobsShown` describes; the
    // card still on screen may be from an older list.
    QWidget* content = m_jobsBuilding ? m_jobsBuilding.data() : m_jobsContent;
    return content ? content->findChildren<OverviewJobRow*>() : QList<OverviewJobRow*>();
}

void OverviewSection::showAges()
{
    const QDateTime& moment = m_context.status.moment();
    m_metrics[lastSuccess]->setValue(Format::age(m_lastSuccessShown, moment), Palette::success);
    const QList<OverviewJobRow*> rows = jobRows();
    // Bounded by both counts, so a card still being filled is only partly updated, and its later
    // rows are made with fresh ages.
    for (qsizetype i = 0; i < rows.size() && std::size_t(i) < m_jobsShown.size(); ++i)
        rows[i]->showLastActivity(Format::age(m_jobsShown[std::size_t(i)].job.lastActivity(), moment));
    // The cast fails when the activity column holds the no-runs card, which has no ages to retell.
    if (auto* card = qobject_cast<ActivityListCard*>(m_activityContent))
        card->showAges(moment);
}

// Each call makes the rows from `first` up to the end of the batch on the card in
// `m_jobsBuilding`.
void OverviewSection::addJobRows(std::size_t first)
{
    QWidget* card = m_jobsBuilding;
    // A batch in a widget of its own: painting a widget looks at each of its siblings.
    auto* batch = new QWidget(card);
    auto* list = new QVBoxLayout(batch);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    card->layout()->addWidget(batch);
    // With 250 jobs, the calls make rows 0 to 99, then 100 to 199, then 200 to 249. The last call
    // reaches the end and places the card.
    const std::size_t end = std::min(m_jobsShown.size(), first + jobRowsPerBatch);
    for (std::size_t i = first; i < end; ++i) {
        const ShownJob& shown = m_jobsShown[i];
        list->addWidget(new OverviewJobRow(
            shown.job, shown.status, Format::age(shown.job.lastActivity(), m_context.status.moment()),
            [this](const BackupJob& job) { openJob(job); }, [this](const BackupJob& job) { runJob(job); },
            batch));
        // A hairline between rows, but none after the last job.
        if (i + 1 < m_jobsShown.size())
            list->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 44, batch));
    }
    // `m_jobsBuilding` is cleared first, so `jobRows` reads the placed card from then on.
    if (end == m_jobsShown.size()) {
        m_jobsBuilding = nullptr;
        placeJobs(card);
        return;
    }
    // Queued behind what the rows so far have posted; dropped with the card when a newer list replaces it.
    QMetaObject::invokeMethod(
        card, [this, end] { addJobRows(end); }, Qt::QueuedConnection);
}

void OverviewSection::placeJobs(QWidget* content)
{
    // Deleting the old widget also takes it out of the column, so the new content sits alone at
    // index 1, between the header and the stretch.
    delete m_jobsContent;
    m_jobsContent = content;
    m_jobsColumn->insertWidget(1, m_jobsContent);
    m_jobsContent->show();
}

void OverviewSection::refreshRecentRuns()
{
    const std::vector<BackupRunRecord>& recent = m_context.history.recentRuns();
    // Takes at most `recentRunsShown` records: 10 recent runs give the first 6, and 3 give all 3.
    std::vector<BackupRunRecord> shown(
        recent.begin(), recent.begin() + std::min<std::ptrdiff_t>(recentRunsShown, std::ssize(recent)));
    // An unchanged list keeps its card, as long as one has been made.
    if (m_activityContent && shown == m_runsShown)
        return;
    m_runsShown = shown;
    delete m_activityContent;
    // An empty history shows the no-runs card, which `showAges` skips because the cast there
    // fails.
    if (shown.empty())
        m_activityContent = noRunsCard(this);
    else
        m_activityContent
            = new ActivityListCard(shown, true, m_callbacks.showLog, m_context.status.moment(), this);
    m_activityColumn->insertWidget(1, m_activityContent);
    m_activityContent->show();
}

bool OverviewSection::ShownJob::sameRow(const ShownJob& other) const
{
    // Only what a row displays counts. The status and the last activity are compared separately by
    // `operator==`, so `showStatusesInPlace` can update them without new rows.
    return job.id == other.job.id && job.name == other.job.name && job.mode == other.job.mode
        && job.isEnabled == other.job.isEnabled && job.destinations.size() == other.job.destinations.size();
}

void OverviewSection::openJob(const BackupJob& shown)
{
    // The row's copy may be stale: the job is looked up again by id, and a job no longer
    // configured opens nothing.
    if (const std::optional<BackupJob> job = m_context.configuration.job(shown.id))
        m_callbacks.openEditor(*job);
}

void OverviewSection::runJob(const BackupJob& shown)
{
    // Runs the job as it is configured now, not the row's copy; a job since removed is not run.
    const std::optional<BackupJob> job = m_context.configuration.job(shown.id);
    if (!job)
        return;
    // The run goes on by itself; its progress reaches the page through the run list.
    QCoro::Task<> started = m_context.jobs.runJob(*job);
}

} // namespace mv

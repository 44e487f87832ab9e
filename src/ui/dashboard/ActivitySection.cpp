/*
 * Builds the activity page: a filter bar, a list of runs with an inspector beside it, and a bar of
 * sums, all fed by an ActivityHistory that reads the runs matching the search, result and job
 * filters. Each filter widget pushes its value into the history, which reads and emits loaded.
 * applyLoad then puts the new records and rows in when they differ, updates the sums, and posts
 * the inspector's update a frame later. The selection is kept only as an id, so it outlives
 * reloads and is looked up in m_records when the inspector is shown. Row menus and the inspector
 * each have a RunCommands whose log and delete handlers lead back here.
 */
#include "ui/dashboard/ActivitySection.h"

#include "model/ConfigurationStore.h"
#include "ui/dashboard/ActivityInspector.h"
#include "ui/dashboard/ActivityListDelegate.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/Confirmation.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/LowPriorityCall.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/ActivityListModel.h"
#include "ui/models/dashboard/ActivitySectionLogic.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/ViewContext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

namespace mv {

namespace {

// One figure of the summary bar: its title and its value.
TextLabel* addSummaryItem(QHBoxLayout* bar, const QString& title, QWidget* parent)
{
    // Title and value share a layout 4 px apart. Only the value label is returned, because the
    // title never changes and showSummary rewrites the value.
    auto* item = new QHBoxLayout;
    item->setSpacing(4);
    item->addWidget(new TextLabel(title, kitFont(12), Palette::labelTertiary, parent));
    // Starts empty; showSummary fills it in, before the first read too.
    auto* value = new TextLabel({}, kitFont(13, QFont::DemiBold), Palette::label, parent);
    item->addWidget(value);
    bar->addLayout(item);
    return value;
}

} // namespace

ActivitySection::ActivitySection(ViewContext& context, DashboardModel& ui, Clock& clock, Prompts& prompts,
    std::function<void(const BackupRunRecord&)> showLog, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_ui(ui)
    , m_showLog(std::move(showLog))
    , m_rowCommands(context, prompts, runHandlers())
    , m_selectedCommands(context, prompts, runHandlers())
    , m_search(TextField::search(QStringLiteral("Search job, path or error"), 300, false, this))
    , m_resultPicker(new QComboBox(this))
    , m_jobPicker(new QComboBox(this))
    , m_actions(new MenuButton(
          QStringLiteral("ellipsis.circle"), QStringLiteral("History actions"), 24,
          [this](QMenu& menu) { fillActionsMenu(menu); }, this))
    , m_listColumn(new QVBoxLayout)
    , m_model(new ActivityListModel(this))
    , m_listView(new QListView(this))
    , m_delegate(new ActivityListDelegate(*m_model, m_listView))
    , m_inspector(new ActivityInspector(context.status, m_selectedCommands, this))
    , m_kept(new TextLabel({}, kitFont(12), Palette::labelTertiary))
    // The rows are measured on the worker that makes the list's rows, with fonts of their own
    // (ActivityListDelegate::rowsFor), for the place the list has as each read starts.
    , m_history(new ActivityHistory(
          context.history, clock,
          [this] {
              // The outer lambda runs as each read starts and copies the list's frame at that
              // moment. The inner one uses only that copy and the rows, so it touches no widget
              // while it measures.
              return [frame = ActivityListDelegate::frameFor(*m_listView, m_listColumn->geometry().size())](
                         const ActivityListModel::Rows& rows) {
                  // The measures travel as std::any; showList unpacks them with any_cast to
                  // ActivityListDelegate::Rows and skips them if the type differs.
                  return std::any(ActivityListDelegate::rowsFor(rows, frame));
              };
          },
          this))
{
    m_resultPicker->setAccessibleName(QStringLiteral("Result"));
    m_resultPicker->setFixedWidth(scaledLength(140));
    // Items go in the order of resultChoices(), so a picker index is also an index into that list,
    // as the activated handler below relies on.
    for (const ActivitySectionLogic::ResultChoice& choice : ActivitySectionLogic::resultChoices())
        m_resultPicker->addItem(choice.title);
    m_jobPicker->setAccessibleName(QStringLiteral("Job"));
    // Left empty here; refreshJobPicker fills it once the hand-over is taken.
    m_jobPicker->setFixedWidth(scaledLength(160));

    auto* filterBar = new QHBoxLayout;
    filterBar->setSpacing(8);
    filterBar->addWidget(m_search, 4);
    filterBar->addWidget(m_resultPicker);
    filterBar->addWidget(m_jobPicker);
    // The stretch pushes the actions button to the right edge, past the pickers.
    filterBar->addStretch(1);
    filterBar->addWidget(m_actions);

    // Only the rows in sight are painted, and their heights need no layout: a long list costs no more
    // than a short one.
    m_listView->setModel(m_model);
    m_listView->setItemDelegate(m_delegate);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listView->setResizeMode(QListView::Adjust);
    // The view's own selection is off: the chosen run is m_selectedID, which the model is told of
    // in showSelection and clicks set through select.
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setFocusPolicy(Qt::NoFocus);
    // Needed for customContextMenuRequested to be emitted; showRowMenu handles it.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->viewport()->setAutoFillBackground(false);
    // Empty, it paints nothing until the first read is in; it is laid out from the start, so that read's
    // rows are measured for the place they will take.
    m_listColumn->addWidget(m_listView, 1);
    connect(m_listView, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Rows for which the model gives no record are ignored.
        if (const BackupRunRecord* record = m_model->record(index.row()))
            select(record->id);
    });
    connect(m_listView, &QListView::customContextMenuRequested, this, &ActivitySection::showRowMenu);

    m_inspector->setFixedWidth(300);
    auto* main = new QHBoxLayout;
    main->setSpacing(14);
    main->addLayout(m_listColumn, 1);
    main->addWidget(m_inspector);

    auto* summary = new CardSurface(10, false, std::nullopt, this);
    summary->setFixedHeight(scaledLength(36));
    auto* bar = new QHBoxLayout(summary);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->setSpacing(16);
    // This order fixes the indexes 0 to 3 of m_summaryValues that showSummary writes: runs,
    // copied, failed, transferred.
    for (const QString& title : { QStringLiteral("Runs"), QStringLiteral("Copied"), QStringLiteral("Failed"),
             QStringLiteral("Transferred") })
        m_summaryValues.append(addSummaryItem(bar, title, summary));
    bar->addStretch(1);
    // m_kept was made without a parent; it is moved into the summary card before the bar takes it.
    m_kept->setParent(summary);
    bar->addWidget(m_kept);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    page->addLayout(filterBar);
    page->addLayout(main, 1);
    page->addWidget(summary);

    // On appear: the dashboard's search text, then the job handed over, taken once.
    m_history->setQuery(ui.activityQuery());
    m_search->setText(ui.activityQuery());
    // The hand-over is taken before the picker is filled, so the picker opens on the handed-over
    // job.
    takeHandOver();
    refreshJobPicker();

    connect(m_search, &TextField::textChanged, m_history, &ActivityHistory::setQuery);
    connect(m_resultPicker, &QComboBox::activated, this, [this](int index) {
        m_history->setResultFilter(ActivitySectionLogic::resultChoices().value(index).result);
    });
    // activated fires only on a user's choice, so the setCurrentIndex calls in refreshJobPicker
    // never change the filter.
    connect(m_jobPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_jobPicker->itemData(index);
        // "All jobs" carries no data, so its invalid QVariant clears the job filter.
        m_history->setJobFilter(id.isValid() ? std::optional(id.toUuid()) : std::nullopt);
    });
    // A new request to show activity can hand over another job; the picker follows it and the
    // history reads again.
    connect(&ui, &DashboardModel::activityRequested, this, [this] {
        takeHandOver();
        refreshJobPicker();
        m_history->reload();
    });
    connect(&context.configuration, &ConfigurationStore::changed, this, [this] { refreshJobPicker(); });
    connect(m_history, &ActivityHistory::loaded, this, &ActivitySection::applyLoad);
    // Shows the sums of the still-empty records (all zero counts) until the first read arrives.
    showSummary();
    m_history->reload();
}

const std::optional<QUuid>& ActivitySection::jobFilter() const
{
    return m_history->jobFilter();
}

void ActivitySection::takeHandOver()
{
    // With no job handed over, the current job filter stays as it is.
    if (!m_ui.activityJobID())
        return;
    m_history->setJobFilter(m_ui.activityJobID());
    // Cleared after taking, so one hand-over sets the filter only once.
    m_ui.setActivityJobID(std::nullopt);
}

void ActivitySection::refreshJobPicker()
{
    // Rebuilt only when the jobs' names or order change, so a run's progress never closes an open picker.
    QList<std::pair<QString, QUuid>> jobs;
    for (const BackupJob& job : m_context.configuration.config().jobs)
        jobs.append({ job.name, job.id });
    const std::optional<QUuid>& filter = m_history->jobFilter();
    // wanted is the index the picker should show: 0 for "All jobs", else the job's item. For
    // example, with jobs A and B and filter B it is 2, because "All jobs" comes first.
    const int wanted = filter ? m_jobPicker->findData(*filter) : 0;
    // With no jobs, both lists are empty, but count() is 0 on the first call, so the picker is
    // still built with its "All jobs" item.
    if (jobs == m_pickerJobs && m_jobPicker->count() > 0 && m_jobPicker->currentIndex() == wanted)
        return;
    m_pickerJobs = jobs;
    m_jobPicker->clear();
    m_jobPicker->addItem(QStringLiteral("All jobs"));
    for (const BackupJob& job : m_context.configuration.config().jobs)
        m_jobPicker->addItem(job.name, job.id);
    m_jobPicker->setCurrentIndex(filter ? m_jobPicker->findData(*filter) : 0);
}

QStringList ActivitySection::dayHeaders() const
{
    return m_model->dayHeaders();
}

void ActivitySection::fillActionsMenu(QMenu& menu)
{
    menu.addAction(QStringLiteral("Export CSV\u2026"), this, [this] { m_history->exportHistory(); })
        ->setObjectName(QStringLiteral("exportHistory"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Clear History\u2026"), this, [this] { confirmClear(); })
        ->setObjectName(QStringLiteral("clearHistory"));
}

void ActivitySection::fillRowMenu(QMenu& menu, const BackupRunRecord& record)
{
    menu.addAction(QStringLiteral("View Details"), this, [this, id = record.id] { select(id); })
        ->setObjectName(QStringLiteral("viewRunDetails"));
    // Every row menu shares m_rowCommands, so it is aimed at this record before its actions are
    // added; the menu opened last decides their target.
    m_rowCommands.aimAt(record);
    menu.addAction(&m_rowCommands.showLog);
    // The reveal action is offered only when the run has a log.
    if (m_rowCommands.hasLog())
        menu.addAction(&m_rowCommands.revealLog);
    menu.addSeparator();
    menu.addAction(&m_rowCommands.remove);
}

void ActivitySection::showRowMenu(const QPoint& position)
{
    // The position is in viewport coordinates, as customContextMenuRequested reports for a scroll
    // area, which is what indexAt expects. Only rows with a record get a menu.
    const BackupRunRecord* record = m_model->record(m_listView->indexAt(position).row());
    if (!record)
        return;
    auto* menu = new QMenu(this);
    // The menu is created for each request and frees itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillRowMenu(*menu, *record);
    menu->popup(m_listView->viewport()->mapToGlobal(position));
}

void ActivitySection::select(const QUuid& id)
{
    // A click takes effect at once, unlike the frame-late update after a load.
    m_selectedID = id;
    showSelection();
}

void ActivitySection::applyLoad(const ActivityHistory::Load& load)
{
    // The selection is worked out against the new records first, so the list and the inspector
    // both use the same id.
    m_selectedID = ActivitySectionLogic::selectionAfterLoad(load.records, m_selectedID);
    // The list and sums are rebuilt only on the first load or when the records differ; an
    // identical read leaves them untouched.
    if (!m_loaded || load.records != m_records) {
        showList(load);
        showSummary();
    }
    // The inspector's widgets take several times as long to build as the list's rows, so they come a frame
    // later, once the list is painted.
    if (m_selectionPending)
        return;
    m_selectionPending = true;
    LowPriorityCall::post(
        this,
        [this] {
            m_selectionPending = false;
            showSelection();
        },
        LowPriorityCall::frame);
}

void ActivitySection::showList(const ActivityHistory::Load& load)
{
    m_loaded = true;
    // Any earlier empty-state card goes first; when there is none, deleting the null pointer does
    // nothing.
    delete m_empty;
    m_empty = nullptr;
    m_records = load.records;
    m_model->setRows(load.rows);
    if (const auto* measured = std::any_cast<ActivityListDelegate::Rows>(&load.measures))
        m_delegate->setRows(*measured);
    // While no run matches, the list is hidden and an empty-state card takes its place, with
    // stretch 1, and a message that depends on the current query.
    m_listView->setVisible(!m_records.empty());
    if (m_records.empty()) {
        m_empty = cardSurface(new EmptyStateView(QStringLiteral("clock"), QStringLiteral("No activity yet"),
                                  ActivitySectionLogic::emptyMessage(m_history->query()), std::nullopt, {}),
            10);
        m_listColumn->addWidget(m_empty, 1);
        m_empty->show();
    }
}

void ActivitySection::showSelection()
{
    m_model->setSelectedID(m_selectedID);
    std::optional<BackupRunRecord> selected;
    // If no record has the id (no selection, or the run is gone from this read), selected stays
    // empty and the inspector is given nothing.
    for (const BackupRunRecord& record : m_records) {
        if (m_selectedID == record.id) {
            selected = record;
            break;
        }
    }
    m_inspector->setRecord(selected);
}

void ActivitySection::showSummary()
{
    // The sums cover the runs of the last read, that is, only those that pass the filters.
    const ActivitySectionLogic::Summary summary = ActivitySectionLogic::summary(m_records);
    m_summaryValues[0]->setText(QString::number(summary.runs));
    m_summaryValues[1]->setText(QString::number(summary.copied));
    m_summaryValues[1]->setColor(Palette::success);
    m_summaryValues[2]->setText(QString::number(summary.failed));
    m_summaryValues[2]->setColor(PaletteColor(summary.failedColor));
    m_summaryValues[3]->setText(summary.transferred);
    // The retention period is read from the configuration on each call.
    m_kept->setText(ActivitySectionLogic::historyKeptText(
        m_context.configuration.config().settings.historyRetentionDays));
}

void ActivitySection::confirmClear()
{
    // A confirmation still open is closed, so at most one clear confirmation is up at a time.
    if (m_clearBox)
        m_clearBox->close();
    // The box can outlive the section; the callback checks this guarded pointer before touching
    // it.
    const QPointer<ActivitySection> section(this);
    m_clearBox = askConfirmation(window(),
        { .title = QStringLiteral("Clear all history?"),
            .text = QStringLiteral("Clear all history?"),
            .informativeText = QStringLiteral(
                "This removes the run records and their log references. Backup files are not touched."),
            .confirmText = QStringLiteral("Clear History") },
        [section] {
            if (!section)
                return;
            section->m_history->clear();
            // The selection is dropped at once; the list changes only when the history reads
            // again.
            section->m_selectedID.reset();
        });
}

RunCommands::Handlers ActivitySection::runHandlers()
{
    // Both RunCommands members get these handlers: showing a log goes to the callback given at
    // construction, while removing asks first.
    return { .showLog = [this](const BackupRunRecord& record) { m_showLog(record); },
        .remove = [this](const BackupRunRecord& record) { confirmDelete(record); } };
}

void ActivitySection::confirmDelete(const BackupRunRecord& record)
{
    if (m_deleteBox)
        m_deleteBox->close();
    const QPointer<ActivitySection> section(this);
    m_deleteBox = askConfirmation(window(),
        { .title = QStringLiteral("Delete this history entry?"),
            .text = QStringLiteral("Delete this history entry?"),
            .informativeText = {},
            .confirmText = QStringLiteral("Delete Entry") },
        [section, id = record.id] {
            if (!section)
                return;
            section->m_history->deleteRun(id);
        });
}

} // namespace mv

/*
 * Shows the configured jobs that pass the search text and the "Show disabled" box, as a card of
 * rows, or an empty-state card when none pass. refresh filters the configuration's jobs, builds
 * one Entry per job with its last-run line and a first flag, and gives them to IdentityWidgetList,
 * keyed by job id. makeRow builds a JobListRow inside a DividedEntry and returns an updater that
 * reuses both for a later Entry with the same key. Search and switch changes refresh at once,
 * configuration changes through a CoalescedCall, and age ticks only rewrite the last-run lines of
 * the existing rows.
 */
#include "ui/dashboard/BackupJobsSection.h"

#include "model/ConfigurationStore.h"
#include "ui/dashboard/DividedEntry.h"
#include "ui/dashboard/JobListRow.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/JobListPresentation.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

BackupJobsSection::BackupJobsSection(ViewContext& context, SectionCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_callbacks(std::move(callbacks))
    , m_search(TextField::search(QStringLiteral("Search jobs, folders or destinations"), 320, true, this))
    , m_showDisabled(new QCheckBox(QStringLiteral("Show disabled"), this))
    , m_page(new QVBoxLayout(this))
    , m_card(new CardSurface(10, false, std::nullopt, this))
    , m_list([](const Entry& entry) { return entry.job.id.toString(); },
          [this](const Entry& entry, QWidget* parent) { return makeRow(entry, parent); }, 0, m_card)
    , m_refresh(this, [this] { refresh(); })
{
    m_showDisabled->setFont(kitFont(13));
    // Checked from the start, so disabled jobs are listed until the user unticks it.
    m_showDisabled->setChecked(true);

    auto* topBar = new QHBoxLayout;
    topBar->setSpacing(10);
    topBar->addWidget(m_search, 4);
    topBar->addWidget(m_showDisabled);
    topBar->addStretch(1);

    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(m_list.widget());

    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(14);
    m_page->addLayout(topBar);
    m_page->addWidget(m_card);
    // The page holds the top bar, the card, then this stretch; the empty state is inserted at
    // index 2, between the card and the stretch.
    m_page->addStretch(1);

    connect(m_search, &TextField::textChanged, this, [this] { refresh(); });
    connect(m_showDisabled, &QCheckBox::toggled, this, [this] { refresh(); });
    // A burst of configuration changes leads to a single refresh.
    connect(&context.configuration, &ConfigurationStore::changed, this, [this] { m_refresh.request(); });
    // When each job last ran is told from the moment every age on screen is told from, in place.
    connect(&context.status, &StatusBoard::agesChanged, this, [this] {
        // No refresh is done here: existing rows only have their last-run text redrawn, so the set
        // and order of rows stay as they were.
        for (JobListRow* row : rows())
            row->showLastRun(
                JobListPresentation::lastRunLine(row->job().lastActivity(), m_context.status.moment()));
    });
    refresh();
}

QList<JobListRow*> BackupJobsSection::rows() const
{
    QList<JobListRow*> rows;
    for (QWidget* entry : m_list.entries())
        rows.append(entry->findChild<JobListRow*>());
    return rows;
}

EntryWidget<BackupJobsSection::Entry> BackupJobsSection::makeRow(const Entry& entry, QWidget* parent)
{
    auto* row = new JobListRow(m_context, entry.job, entry.lastRun, m_callbacks);
    auto* holder = new DividedEntry(row, entry.first, parent);
    return { holder, [holder, row](const Entry& newer) {
                // The updater keeps both widgets and moves only the new divider flag and job data
                // into them.
                holder->setFirst(newer.first);
                row->setJob(newer.job, newer.lastRun);
            } };
}

void BackupJobsSection::refresh()
{
    const QList<BackupJob>& all = m_context.configuration.config().jobs;
    const QDateTime& now = m_context.status.moment();
    QList<Entry> entries;
    for (const BackupJob& job :
        JobListPresentation::filtered(all, m_search->text(), m_showDisabled->isChecked()))
        entries.append({ job, JobListPresentation::lastRunLine(job.lastActivity(), now), entries.isEmpty() });
    m_list.setRows(entries);
    m_card->setVisible(!entries.isEmpty());
    // anyJob is true when jobs exist but none pass the filters, and false when the configuration
    // has none.
    if (entries.isEmpty())
        showEmptyState(!all.isEmpty());
    else
        showEmptyState(std::nullopt);
}

void BackupJobsSection::showEmptyState(std::optional<bool> anyJob)
{
    // An unchanged state keeps the card already shown; for example, typing more letters with still
    // no match does not rebuild "No jobs match".
    if (anyJob == m_emptyShownForAnyJob)
        return;
    m_emptyShownForAnyJob = anyJob;
    delete m_empty;
    m_empty = nullptr;
    // nullopt means jobs are shown: the old card is gone and nothing takes its place.
    if (!anyJob)
        return;
    auto* empty = *anyJob
        ? new EmptyStateView(QStringLiteral("folder.badge.plus"), QStringLiteral("No jobs match"),
            QStringLiteral("Try a different search, or show disabled jobs."), std::nullopt, {})
        : new EmptyStateView(QStringLiteral("folder.badge.plus"), QStringLiteral("No backup jobs yet"),
            QStringLiteral("Add a source folder and at least one destination."), QStringLiteral("Add Backup"),
            [this] {
                m_context.requests.requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
            });
    // A plain wrapper adds an 8 px top margin around the card.
    m_empty = new QWidget;
    auto* padded = new QVBoxLayout(m_empty);
    padded->setContentsMargins(0, 8, 0, 0);
    padded->addWidget(cardSurface(empty, 10));
    m_page->insertWidget(2, m_empty);
    m_empty->show();
}

} // namespace mv

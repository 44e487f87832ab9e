/*
 * Builds the Destinations page: a counts line with "Check Now", one DestinationGroup per job kept
 * by job id, and an empty-state card while there is no job. Configuration changes only request
 * m_refresh, so a burst of them runs refresh once. refresh recounts the destinations, passes the
 * jobs to m_groups, which creates a group through makeGroup for a new id or calls setJob on an
 * existing one, and then shows either the groups or the empty card.
 */
#include "ui/dashboard/DestinationsSection.h"

#include "model/ConfigurationStore.h"
#include "ui/dashboard/DestinationDetailRow.h"
#include "ui/dashboard/DestinationGroup.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/DestinationDetailPresentation.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

DestinationsSection::DestinationsSection(
    ViewContext& context, Prompts& prompts, std::function<void(const BackupJob&)> openEditor, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_prompts(prompts)
    , m_openEditor(std::move(openEditor))
    , m_counts(new TextLabel({}, kitFont(15), Palette::labelSecondary, this))
    , m_checkNow(new MVButton(
          QStringLiteral("Check Now"), QStringLiteral("arrow.clockwise"), MVButtonKind::secondary, true,
          false, [&context] { context.jobs.refreshAvailability(); }, this))
    , m_page(new QVBoxLayout(this))
    , m_groups([](const BackupJob& job) { return job.id.toString(); },
          [this](const BackupJob& job, QWidget* parent) { return makeGroup(job, parent); }, 18, this)
    , m_refresh(this, [this] { refresh(); })
{
    auto* header = new QHBoxLayout;
    header->addWidget(m_counts);
    header->addStretch(1);
    header->addWidget(m_checkNow);

    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(18);
    m_page->addLayout(header);
    m_page->addWidget(m_groups.widget());
    m_page->addStretch(1);

    // Requesting rather than calling refresh lets several changes in a row share one refresh.
    connect(&context.configuration, &ConfigurationStore::changed, this, [this] { m_refresh.request(); });
    // Filled at once, so the page is complete before any change arrives.
    refresh();
}

QString DestinationsSection::countsText() const
{
    return m_counts->text();
}

QList<DestinationDetailRow*> DestinationsSection::rows() const
{
    QList<DestinationDetailRow*> rows;
    for (QWidget* group : m_groups.entries())
        rows.append(static_cast<DestinationGroup*>(group)->rows());
    return rows;
}

EntryWidget<BackupJob> DestinationsSection::makeGroup(const BackupJob& job, QWidget* parent)
{
    auto* group = new DestinationGroup(m_context, m_prompts, job, m_openEditor, parent);
    return { group, [group](const BackupJob& newer) { group->setJob(newer); } };
}

void DestinationsSection::refresh()
{
    const QList<BackupJob>& jobs = m_context.configuration.config().jobs;
    qsizetype destinations = 0;
    // For example, jobs with 2 and 3 destinations give 5 destinations across 2 jobs for the counts
    // line.
    for (const BackupJob& job : jobs)
        destinations += job.destinations.size();
    m_counts->setText(DestinationDetailPresentation::countsLine(destinations, jobs.size()));
    m_groups.setRows(jobs);
    // Hidden while empty, so the list takes no room next to the empty card.
    m_groups.widget()->setVisible(!jobs.isEmpty());
    if (!jobs.isEmpty()) {
        delete m_empty;
        m_empty = nullptr;
    } else if (!m_empty) {
        m_empty = cardSurface(
            new EmptyStateView(QStringLiteral("externaldrive.badge.plus"), QStringLiteral("No destinations"),
                QStringLiteral("Destinations are added inside a backup job."), QStringLiteral("Add Backup"),
                [this] {
                    m_context.requests.requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
                }),
            10);
        // Index 2 places it after the header layout and the groups widget, before the closing
        // stretch.
        m_page->insertWidget(2, m_empty);
        // A child added after its parent is already visible stays hidden until shown.
        m_empty->show();
    }
}

} // namespace mv

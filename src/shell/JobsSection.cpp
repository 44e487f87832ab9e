/*
 * The panel section listing one entry per job, under a header with a count and an add button that
 * requests the new-job screen. Rows are keyed by their job's ID so the list can match entries
 * across updates.
 */
#include "shell/JobsSection.h"

#include "model/UuidText.h"
#include "shell/PanelEntries.h"
#include "ui/kit/SectionHeader.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"

#include <QVBoxLayout>

namespace mv {

JobsSection::JobsSection(ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_header(new SectionHeader(
          QStringLiteral("Backup jobs"), 0, QStringLiteral("plus"), std::nullopt,
          [&context] {
              context.requests.requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
          },
          this))
    , m_list([](const JobRow& row) { return uuidText(row.job.id); },
          [&context](const JobRow& row, QWidget* host) { return makeJobEntry(context, row, host); }, 8, this)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_header);
    column->addWidget(m_list.widget());
}

void JobsSection::setJobs(const QList<JobRow>& jobs)
{
    // The count changes at once, even while the section is hidden; only the list waits.
    m_header->setCount(jobs.size());
    if (!isVisible()) {
        // Only the latest list is kept, overwriting any earlier pending one. It is applied in
        // showEvent, without the second argument setJobs passes.
        m_pending = jobs;
        return;
    }
    m_pending.reset();
    m_list.setRows(jobs, true);
}

void JobsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The entries the panel opens with are simply there.
    if (m_pending)
        m_list.setRows(*std::exchange(m_pending, std::nullopt));
}

} // namespace mv

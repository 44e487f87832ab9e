/*
 * Draws one job as a compact row on the overview: a folder icon, the name with an "Off" chip for a
 * disabled job, a summary line, the last activity, a status dot and a run button. Unlike
 * JobListRow, the job is fixed at construction; afterwards only the status and the last-activity
 * text change, through showStatus and showLastActivity, called by whoever owns the row. A left
 * click released inside the row opens the editor, and the run button hands the job to the run
 * callback.
 */
#include "ui/dashboard/OverviewJobRow.h"

#include "ui/dashboard/OffChip.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/DashboardTexts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace mv {

// The run callback is moved into the button's lambda and is given m_job when pressed; the button's
// label is "Run " followed by the job name.
OverviewJobRow::OverviewJobRow(const BackupJob& job, const DestinationDisplayStatus& status,
    const QString& lastActivity, std::function<void(const BackupJob&)> openEditor,
    std::function<void(const BackupJob&)> run, QWidget* parent)
    : QWidget(parent)
    , m_job(job)
    , m_openEditor(std::move(openEditor))
    , m_dot(new StatusDot(status.color(), status.pulsing(), 6, this))
    , m_run(new IconButton(
          QStringLiteral("play.fill"), QStringLiteral("Run ") + job.name, false, std::nullopt, 22,
          [this, run = std::move(run)] { run(m_job); }, this))
    , m_lastActivity(new TextLabel(lastActivity, kitFont(12), Palette::labelTertiary, this))
{
    auto* folder
        = new SymbolImage(QStringLiteral("folder.fill"), 15, SymbolWeight::regular, Palette::accent, this);
    // A fixed width keeps the texts at the same inset in every row.
    folder->setFixedWidth(22);

    // A disabled job says so where it is read, as the Jobs list does, and offers no run.
    auto* title = new QHBoxLayout;
    title->setSpacing(7);
    title->addWidget(new ElidedLabel(job.name, kitFont(15, QFont::Medium),
        job.isEnabled ? Palette::label : Palette::labelSecondary, Qt::ElideRight, this));
    if (!job.isEnabled)
        title->addWidget(offChip(this));
    title->addStretch(1);
    // A disabled job gets a run button that cannot be pressed, matching its "Off" chip.
    m_run->setEnabled(job.isEnabled);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(title);
    texts->addWidget(
        new ElidedLabel(jobSummary(job), kitFont(12), Palette::labelSecondary, Qt::ElideRight, this));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    row->addWidget(folder);
    row->addLayout(texts, 1);
    row->addSpacing(6);
    row->addWidget(m_lastActivity);
    row->addWidget(m_dot);
    row->addWidget(m_run);
    // The dot already has the status's colour; this call also sets the accessible name.
    showStatus(status);
}

void OverviewJobRow::showStatus(const DestinationDisplayStatus& status)
{
    m_dot->setColor(status.color());
    m_dot->setPulsing(status.pulsing());
    // The status is otherwise only the dot's colour and pulse, so its text goes into the
    // accessible name.
    setAccessibleName(m_job.name + QStringLiteral(" backup, ") + status.text());
}

void OverviewJobRow::showLastActivity(const QString& lastActivity)
{
    m_lastActivity->setText(lastActivity);
}

QString OverviewJobRow::lastActivityText() const
{
    return m_lastActivity->text();
}

void OverviewJobRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release still inside the row opens the editor.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_openEditor(m_job);
}

} // namespace mv

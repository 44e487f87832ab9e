/*
 * Builds the panel's three-figure strip and keeps it current. Every change on the status board or
 * in the configuration only asks m_refresh for a refresh. refresh then reads the summary, the job
 * count and the board's moment into SummaryFigures. It sets the three cells and rebuilds the
 * strip's accessible name from their labels and values.
 */
#include "shell/SummaryStrip.h"

#include "model/ConfigurationStore.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MetricView.h"
#include "ui/models/panel/SummaryFigures.h"
#include "ui/models/shared/StatusBoard.h"

#include <QHBoxLayout>

namespace mv {

namespace {
// A 28-pixel vertical hairline inside a padding widget whose 10-pixel side margins keep it off the
// neighbouring cells; the padding widget is returned so the layout centres it as it does the
// cells.
QWidget* divider(QWidget* parent)
{
    auto* padding = new QWidget(parent);
    auto* layout = new QHBoxLayout(padding);
    layout->setContentsMargins(10, 0, 10, 0);
    auto* rule = new Hairline(Qt::Vertical, HairlineWeight::half, 0, padding);
    rule->setFixedHeight(28);
    layout->addWidget(rule);
    return padding;
}
} // namespace

SummaryStrip::SummaryStrip(StatusBoard& status, ConfigurationStore& configuration, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_configuration(configuration)
    , m_lastBackup(new MetricView(
          MetricView::Style::strip, QStringLiteral("Last backup"), std::nullopt, Palette::label, this))
    , m_jobs(new MetricView(
          MetricView::Style::strip, QStringLiteral("Jobs"), std::nullopt, Palette::label, this))
    , m_transferred(new MetricView(
          MetricView::Style::strip, QStringLiteral("Transferred"), std::nullopt, Palette::label, this))
    , m_refresh(this, [this] { refresh(); })
{
    // The three cells take stretch factor 1 and share the width equally; the dividers, at factor
    // 0, keep only their own width.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 11, 12, 11);
    layout->setSpacing(0);
    layout->addWidget(m_lastBackup, 1, Qt::AlignVCenter);
    layout->addWidget(divider(this), 0, Qt::AlignVCenter);
    layout->addWidget(m_jobs, 1, Qt::AlignVCenter);
    layout->addWidget(divider(this), 0, Qt::AlignVCenter);
    layout->addWidget(m_transferred, 1, Qt::AlignVCenter);

    // The summary's bytes include the running transfers'; the number of jobs is the configuration's.
    const auto request = [this] { m_refresh.request(); };
    // Several of these can fire for one change; each only calls request on m_refresh instead of
    // refreshing here.
    connect(&m_status, &StatusBoard::summaryChanged, this, request);
    connect(&m_status, &StatusBoard::transferredChanged, this, request);
    connect(&m_status, &StatusBoard::agesChanged, this, request);
    connect(&m_configuration, &ConfigurationStore::changed, this, request);
    // Run directly once, so the cells hold values before any signal arrives.
    refresh();
}

void SummaryStrip::refresh()
{
    const SummaryFigures figures
        = SummaryFigures::of(m_status.summary(), m_configuration.config().jobs.size(), m_status.moment());
    m_lastBackup->setValue(figures.lastBackup);
    m_jobs->setValue(figures.jobs);
    m_transferred->setValue(figures.transferred);
    // Screen readers get the whole strip as one string of label and value pairs in display order,
    // joined by commas.
    setAccessibleName(QStringList { m_lastBackup->label(), figures.lastBackup, m_jobs->label(), figures.jobs,
        m_transferred->label(), figures.transferred }
                          .join(QStringLiteral(", ")));
}

} // namespace mv

#include "ui/dashboard/ActiveRunRow.h"

#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProgressBarView.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/RunPresentation.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace mv {

ActiveRunRow::ActiveRunRow(ActiveRunsModel& runs, JobActions& jobs, const ActiveRun& run, QWidget* parent)
    : QWidget(parent)
    , m_runs(runs)
    , m_key(run.key)
    , m_job(new ElidedLabel({}, kitFont(15, QFont::DemiBold), Palette::label, Qt::ElideRight, this))
    , m_destination(new ElidedLabel({}, kitFont(13), Palette::labelSecondary, Qt::ElideRight, this))
    , m_chip(new StatusChip({}, Palette::accent, std::nullopt, false, this))
    , m_percent(new TextLabel({}, kitFont(13, QFont::DemiBold), Palette::label, this))
    , m_bar(new ProgressBarView(std::nullopt, Palette::accent, 4, this))
    , m_metrics(
          new ElidedLabel({}, kitFont(11, QFont::Medium), Palette::labelSecondary, Qt::ElideRight, this))
    , m_pause(new IconButton(
          QStringLiteral("pause.fill"), QStringLiteral("Pause"), false, std::nullopt, 22,
          [this, &jobs] { jobs.togglePause(m_key); }, this))
    , m_cancel(new IconButton(
          QStringLiteral("xmark"), QStringLiteral("Cancel backup"), false, std::nullopt, 22,
          [this, &jobs] { jobs.cancel(m_key); }, this))
    , m_figures([this] { follow(m_key); })
{
    auto* title = new QHBoxLayout;
    title->setSpacing(7);
    title->addWidget(
        new SymbolImage(QStringLiteral("folder.fill"), 12, SymbolWeight::regular, Palette::accent, this));
    title->addWidget(m_job);
    title->addWidget(new SymbolImage(
        QStringLiteral("arrow.right"), 11, SymbolWeight::semibold, Palette::labelTertiary, this));
    title->addWidget(m_destination);
    title->addWidget(m_chip);
    title->addStretch(1);
    // The percentage changes with the run: sized once for the widest ("100%"), so a new one is repainted
    // without laying the window out again.
    const QFontMetrics percentMetrics(m_percent->font());
    m_percent->setFixedSize(
        percentMetrics.horizontalAdvance(QStringLiteral("100%")), percentMetrics.height());
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->addWidget(m_percent);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    // The figures change with every update of the run: they take the room left of the buttons whatever
    // their width, so a new figure is repainted without laying the row out again.
    m_metrics->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    controls->addWidget(m_metrics, 1);
    controls->addWidget(m_pause);
    controls->addWidget(m_cancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    column->addLayout(title);
    column->addWidget(m_bar);
    column->addLayout(controls);

    connect(&runs, &ActiveRunsModel::runStateChanged, this, &ActiveRunRow::follow);
    // Figures come ten times a second: they are shown with the next frame, in one pass with the pulses.
    connect(&runs, &ActiveRunsModel::runFiguresChanged, this, [this](const RunKey& key) {
        if (key == m_key)
            m_figures.request();
    });
    show(run);
}

QString ActiveRunRow::percentText() const
{
    return m_percent->text();
}

QString ActiveRunRow::metricsText() const
{
    return m_metrics->text();
}

void ActiveRunRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_stale, false))
        follow(m_key);
}

void ActiveRunRow::follow(const RunKey& key)
{
    if (key != m_key)
        return;
    // Figures change ten times a second; laying them out for a row nobody sees is wasted.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (const std::optional<ActiveRun> run = m_runs.run(key))
        show(*run);
}

void ActiveRunRow::show(const ActiveRun& run)
{
    namespace R = RunPresentation;
    const RunProgress& progress = run.progress;
    const R::PhaseLook look = R::phaseLook(progress.phase);
    m_job->setText(run.jobName);
    m_destination->setText(run.destinationName);
    m_chip->setStatus(look.label, look.color, std::nullopt, look.pulsing);
    m_percent->setText(R::fractionText(progress));
    m_bar->setFraction(R::shownFraction(progress));
    m_bar->setTint(look.color);
    m_metrics->setText(R::metricsParts(progress).join(QStringLiteral(" \u00B7 ")));

    const std::optional<R::PauseButton> pause = R::pauseButton(progress.phase);
    m_pause->setVisible(pause.has_value());
    if (pause) {
        m_pause->setSymbol(pause->symbol);
        m_pause->setHelp(pause->title);
    }
}

} // namespace mv

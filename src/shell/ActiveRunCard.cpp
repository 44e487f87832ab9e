/*
 * Builds the panel's card for one run in progress as stacked rows (title and chip, route, bar,
 * figures, detail, controls) and fills them from each entry handed to showRun. showRun keeps the
 * entry and sets every label, the bar and the buttons from its progress. When the phase changes,
 * it springs the "phaseBlend" property from 0 to 1. setPhaseBlend and phaseColor then mix the
 * previous phase's colour into the new one, for the fill and for the frame paintEvent strokes.
 * Pause and Cancel act on the run's key through JobActions, and the started line is told again on
 * each agesChanged of the status board.
 */
#include "shell/ActiveRunCard.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ProgressBarView.h"
#include "ui/kit/ProgressMetricsView.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/panel/ActiveRunPresentation.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/RunPresentation.h"
#include "ui/models/shared/StatusBoard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

namespace P = ActiveRunPresentation;
namespace R = RunPresentation;

namespace {
// The same radius shapes the surface and the frame stroked in paintEvent, so the two outlines
// coincide.
constexpr qreal radius = 10;
// The fill is a faint wash of the phase colour; the frame, at the higher opacity, is what marks
// the card's edge.
constexpr qreal fillOpacity = 0.07;
constexpr qreal frameOpacity = 0.22;
} // namespace

// m_run is already `run` when showRun(run) runs at the end, so the first showing sees no change of
// phase and sets the tint at once rather than springing.
ActiveRunCard::ActiveRunCard(JobActions& jobs, StatusBoard& status, const ActiveRun& run, QWidget* parent)
    : CardSurface(radius, false, std::nullopt, parent)
    , m_jobs(jobs)
    , m_status(status)
    , m_run(run)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(9);
    layout->addLayout(buildTitleRow());
    layout->addLayout(buildRouteRow());
    m_bar = new ProgressBarView(std::nullopt, Palette::accent, 4, this);
    layout->addWidget(m_bar);
    layout->addLayout(buildFiguresRow());
    layout->addLayout(buildDetailRow());
    layout->addLayout(buildControlRow());
    // The run's entry may not change while the time passes, so the age is told again on the
    // board's signal as well as in showRun.
    connect(&status, &StatusBoard::agesChanged, this, &ActiveRunCard::showAge);
    showRun(run);
}

QLayout* ActiveRunCard::buildTitleRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    row->addWidget(
        new SymbolImage(QStringLiteral("folder.fill"), 15, SymbolWeight::regular, Palette::accent, this));
    m_jobName = new ElidedLabel({}, kitFont(15, QFont::DemiBold), Palette::label, Qt::ElideRight, this);
    row->addWidget(m_jobName);
    // The expanding spacer pushes the chip to the right edge, however short the job name is.
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_chip = new StatusChip({}, Palette::accent, std::nullopt, false, this);
    row->addWidget(m_chip);
    return row;
}

QLayout* ActiveRunCard::buildRouteRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_source = new ElidedLabel({}, kitFont(12), Palette::labelSecondary, Qt::ElideRight, this);
    m_destination = new ElidedLabel({}, kitFont(12), Palette::labelSecondary, Qt::ElideRight, this);
    row->addWidget(m_source);
    row->addWidget(new SymbolImage(
        QStringLiteral("arrow.right"), 11, SymbolWeight::semibold, Palette::labelSecondary, this));
    row->addWidget(m_destination);
    row->addStretch();
    return row;
}

QLayout* ActiveRunCard::buildFiguresRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_fraction = new TextLabel({}, kitFont(13, QFont::DemiBold), Palette::label, this);
    m_metrics = new ProgressMetricsView(false, this);
    row->addWidget(m_fraction);
    row->addWidget(m_metrics);
    row->addStretch();
    return row;
}

QLayout* ActiveRunCard::buildDetailRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    m_fileSymbol
        = new SymbolImage(QStringLiteral("doc"), 11, SymbolWeight::regular, Palette::labelTertiary, this);
    // Eliding in the middle keeps both the start and the end of a long file path readable.
    m_file = new ElidedLabel({}, kitFont(12), Palette::labelTertiary, Qt::ElideMiddle, this);
    m_message = new ElidedLabel({}, kitFont(12), Palette::labelTertiary, Qt::ElideRight, this);
    row->addWidget(m_fileSymbol);
    // Both labels stretch equally, but showRun shows only one of them, so the visible one takes
    // the row's free width.
    row->addWidget(m_file, 1);
    row->addWidget(m_message, 1);
    return row;
}

QLayout* ActiveRunCard::buildControlRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The lambdas read m_run.key when clicked, so they act on whatever entry was last shown.
    m_pause = new MVButton(
        QStringLiteral("Pause"), QStringLiteral("pause.fill"), MVButtonKind::secondary, true, false,
        [this] { m_jobs.togglePause(m_run.key); }, this);
    m_cancel = new MVButton(
        QStringLiteral("Cancel"), QStringLiteral("xmark"), MVButtonKind::quiet, true, false,
        [this] { m_jobs.cancel(m_run.key); }, this);
    m_started = new TextLabel({}, kitFont(11), Palette::labelTertiary, this);
    row->addWidget(m_pause);
    row->addWidget(m_cancel);
    row->addStretch();
    row->addWidget(m_started);
    return row;
}

void ActiveRunCard::showRun(const ActiveRun& run)
{
    // Read before m_run is replaced: it is both the test for a change of phase and the colour the
    // blend starts from.
    const RunPhase phaseBefore = m_run.progress.phase;
    m_run = run;
    const RunProgress& progress = run.progress;
    const R::PhaseLook look = R::phaseLook(progress.phase);

    // For example, a run going from running to paused remembers running's colour and springs from
    // it to paused's. While a spring is under way, setPhaseBlend sets the tint on each step, so
    // nothing is set here. Once it has ended, the tint follows the current phase directly.
    if (progress.phase != phaseBefore) {
        m_colorBefore = R::phaseLook(phaseBefore).color;
        Motion::animate(*this, "phaseBlend", 0.0, 1.0, Motion::spring());
    } else if (m_phaseBlend >= 1) {
        setTint(PaletteColor(look.color).opacity(fillOpacity));
    }
    m_jobName->setText(run.jobName);
    m_chip->setStatus(look.label, look.color, std::nullopt, look.pulsing);
    m_source->setText(P::sourceName(run.sourcePath));
    m_destination->setText(run.destinationName);
    // Glides rather than jumps, so frequent samples move the bar smoothly.
    m_bar->glideTo(R::shownFraction(progress));
    m_bar->setTint(look.color);
    m_fraction->setText(R::fractionText(progress));
    m_metrics->setParts(R::metricsParts(progress));
    // The percentage leads the metrics line: a run that has measured nothing yet shows neither.
    m_fraction->setVisible(!m_metrics->isHidden());

    // The detail line keeps its place while it has nothing to say, so that the card and the list under it
    // do not move each time a run's message gives way to its first file.
    const P::Detail detail = P::detail(progress);
    const bool file = detail.kind == P::Detail::Kind::file;
    m_fileSymbol->setVisible(file);
    m_file->setVisible(file);
    m_message->setVisible(!file);
    (file ? m_file : m_message)->setText(detail.text);

    // No value means the phase offers no pausing. Otherwise the title and symbol change with the
    // phase, between pausing and resuming.
    const std::optional<R::PauseButton> pause = R::pauseButton(progress.phase);
    m_pause->setVisible(pause.has_value());
    if (pause) {
        m_pause->setTitle(pause->title);
        m_pause->setSymbol(pause->symbol);
    }
    m_cancel->setVisible(P::offersCancel(progress.phase));
    // A queued run has not started: it waits for a slot, as its detail line says.
    m_started->setVisible(progress.phase != RunPhase::queued);
    showAge();
    // The accessible name is the job name, then the phase's label.
    setAccessibleName(run.jobName + QStringLiteral(", ") + look.label);
    // Repaints so the frame drawn in paintEvent takes the current phase colour even when no spring
    // runs.
    update();
}

void ActiveRunCard::showAge()
{
    // Measured against the board's moment rather than the clock, so every row and card ages in
    // step.
    m_started->setText(P::startedText(m_run.progress.startedAt, m_status.moment()));
}

void ActiveRunCard::setPhaseBlend(qreal blend)
{
    // Stored first: phaseColor reads it for the in-between colour.
    m_phaseBlend = blend;
    // Fixed colours on the way; the phase's own, following the appearance, once there.
    setTint(blend >= 1 ? PaletteColor(R::phaseLook(m_run.progress.phase).color).opacity(fillOpacity)
                       : PaletteColor(phaseColor(fillOpacity)));
}

QColor ActiveRunCard::phaseColor(qreal opacity) const
{
    // At blend 0 the result is the previous phase's colour, at 1 the current one's, and between
    // them a mix. Both colours are resolved against this widget at the same opacity first.
    const QColor now = PaletteColor(R::phaseLook(m_run.progress.phase).color).opacity(opacity).resolve(this);
    return Palette::mix(PaletteColor(m_colorBefore).opacity(opacity).resolve(this), now, m_phaseBlend);
}

void ActiveRunCard::paintEvent(QPaintEvent* event)
{
    // The base surface paints its tinted fill first, so the frame is stroked on top of it.
    CardSurface::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, rect(), radius, phaseColor(frameOpacity));
}

} // namespace mv

/*
 * Draws one RestoreProgressState as a tinted card: a phase chip and headline, Cancel or Done, a
 * bar, an item counter, metrics and the target path. The constructor builds every widget once.
 * present() overwrites all of them from the state it is given, so the card keeps nothing of its
 * own beyond what it shows. Its buttons call back into RestoreProgressModel, cancel for a live
 * restore and clear for one that has ended. The getters read back the shown text.
 */
#include "ui/restore/RestoreProgressCard.h"

#include "ui/kit/CardSurface.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/ProgressBarView.h"
#include "ui/kit/ProgressMetricsView.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/restore/RestoreProgressModel.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/models/shared/RunPresentation.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

RestoreProgressCard::RestoreProgressCard(RestoreProgressModel& restores, QWidget* parent)
    : QWidget(parent)
    , m_restores(restores)
{
    // The widgets live on this surface; the outer layout only holds it, with no margins.
    m_surface = new CardSurface(10, false, Palette::accent.opacity(0.06), this);
    auto* stack = new QVBoxLayout(m_surface);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_chip = new StatusChip({}, Palette::accent, std::nullopt, false, m_surface);
    m_headline = new TextLabel({}, kitFont(15, QFont::Medium), Palette::label, m_surface);
    // The coordinator turns the restore `cancelling` and stops its current copy.
    m_cancel = new MVButton(
        QStringLiteral("Cancel"), QStringLiteral("xmark"), MVButtonKind::quiet, true, false,
        [this] { m_restores.cancel(); }, m_surface);
    // Clearing removes the ended restore from the model.
    m_done = new MVButton(
        QStringLiteral("Done"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_restores.clear(); }, m_surface);
    header->addWidget(m_chip, 0, Qt::AlignVCenter);
    header->addWidget(m_headline, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_cancel);
    header->addWidget(m_done);
    stack->addLayout(header);

    m_bar = new ProgressBarView(std::nullopt, Palette::accent, 4, m_surface);
    stack->addWidget(m_bar);

    auto* detail = new QHBoxLayout;
    detail->setSpacing(8);
    m_counter = new TextLabel({}, kitFont(12), Palette::labelSecondary, m_surface);
    // A middle dot separates the counter from the metrics.
    m_metricsDot = new TextLabel(QStringLiteral("\u00B7"), kitFont(12), Palette::labelSecondary, m_surface);
    m_metrics = new ProgressMetricsView(false, m_surface);
    m_target = new PathLabel({}, kitFont(12), Palette::labelTertiary, m_surface);
    detail->addWidget(m_counter);
    detail->addWidget(m_metricsDot);
    detail->addWidget(m_metrics);
    // The stretch pushes the target path to the right edge of the detail row.
    detail->addStretch(1);
    detail->addWidget(m_target, 0);
    stack->addLayout(detail);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
}

// Every widget is set from the state on each call, so presenting the same state twice changes
// nothing.
void RestoreProgressCard::present(const RestoreProgressState& state)
{
    const RunProgress& progress = state.progress;
    const RunPresentation::PhaseLook look = RunPresentation::phaseLook(progress.phase);
    m_chip->setStatus(look.label, look.color, std::nullopt, look.pulsing);
    m_headline->setText(restoreHeadline(progress.message));
    // Exactly one of Cancel and Done is visible for any phase.
    const bool offersCancel = restoreOffersCancel(progress.phase);
    m_cancel->setVisible(offersCancel);
    m_done->setVisible(!offersCancel);
    m_bar->setFraction(RunPresentation::shownFraction(progress));
    // The bar takes the same colour as the chip for the phase.
    m_bar->setTint(look.color);
    m_counter->setText(restoreItemCounter(state.itemIndex, state.itemCount));
    m_metrics->setParts(RunPresentation::metricsParts(progress));
    // The dot shows only while the metrics view is not hidden, so it never stands alone after the
    // counter.
    m_metricsDot->setVisible(!m_metrics->isHidden());
    m_target->setPath(state.target);
}

QString RestoreProgressCard::headline() const
{
    return m_headline->text();
}

QString RestoreProgressCard::itemCounter() const
{
    return m_counter->text();
}

QStringList RestoreProgressCard::metrics() const
{
    return m_metrics->parts();
}

} // namespace mv

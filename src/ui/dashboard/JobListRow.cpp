/*
 * Shows one job in the Backup Jobs list and keeps it current. The constructor builds a title line
 * (name, mode chip, "Off" chip while the job is off), a line with the source and the destinations,
 * a status column and a command strip; the strip's opacity, and a background fill, follow
 * m_hoverProgress, which m_hoverAnimation moves between 0 and 1 as the pointer enters and leaves.
 * setJob takes a newer job in place, replacing the mode chip only when the mode changes, and
 * showStatus rereads the board whenever it reports this job. The strip, the "…" menu and the
 * right-click menu all use the QActions in m_commands.
 */
#include "ui/dashboard/JobListRow.h"

#include "ui/dashboard/OffChip.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/MenuPopup.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionSettings.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/SymbolBadge.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/dashboard/JobListPresentation.h"
#include "ui/models/dashboard/SectionDerivations.h"
#include "ui/models/shared/EnumerationPresentation.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace mv {

namespace {

// How wide a destination list may be and still never be cut for the source path.
constexpr int destinationsKeptWhole = 220;

// The strip's opacity while the pointer is not over the row; full hover brings it to 1.
constexpr qreal restingStripOpacity = 0.55;

} // namespace

JobListRow::JobListRow(ViewContext& context, const BackupJob& job, const QString& lastRun,
    SectionCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_job(job)
    , m_callbacks(std::move(callbacks))
    , m_tint(PaletteRole::idle)
    , m_commands(context, { job.id, std::nullopt }, m_callbacks.openEditor)
    , m_tile(new SymbolBadge(SymbolBadge::Shape::roundedSquare, 32, 16, SymbolWeight::regular, this))
    , m_name(new ElidedLabel({}, kitFont(16, QFont::DemiBold), Palette::label, Qt::ElideRight, this))
    , m_mode(new TagChip(modeLabel(job.mode), modeSymbol(job.mode), Palette::labelSecondary, this))
    , m_source(new PathLabel({}, kitFont(12), Palette::labelSecondary, this))
    , m_destinations(new ElidedLabel({}, kitFont(12), Palette::labelSecondary, Qt::ElideRight, this))
    , m_status(new StatusChip({}, Palette::idle, std::nullopt, false, this))
    , m_lastRun(new TextLabel({}, kitFont(12), Palette::labelTertiary, this))
    , m_titleLine(new QHBoxLayout)
    , m_strip(new QWidget(this))
{
    m_titleLine->setSpacing(7);
    m_titleLine->addWidget(m_name);
    m_titleLine->addWidget(m_mode);
    // The stretch stays last, so the "Off" chip inserted after the mode chip still comes before
    // it.
    m_titleLine->addStretch(1);

    auto* whereLine = new QHBoxLayout;
    whereLine->setSpacing(6);
    whereLine->addWidget(m_source);
    whereLine->addWidget(new TextLabel(QStringLiteral("\u00B7"), kitFont(11), Palette::labelTertiary, this));
    whereLine->addWidget(m_destinations);
    whereLine->addStretch(1);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(m_titleLine);
    texts->addLayout(whereLine);

    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(3);
    statusColumn->addWidget(m_status, 0, Qt::AlignRight);
    statusColumn->addWidget(m_lastRun, 0, Qt::AlignRight);

    m_more = new MenuButton(
        QStringLiteral("ellipsis"), QStringLiteral("More"), 24,
        [this](QMenu& menu) { fillPullDownMenu(menu); }, m_strip);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    strip->addWidget(new IconButton(
        QStringLiteral("play.fill"), QStringLiteral("Run now"), false, std::nullopt, 24,
        [this] { m_commands.run.trigger(); }, m_strip));
    strip->addWidget(new IconButton(
        QStringLiteral("pencil"), QStringLiteral("Edit job"), false, std::nullopt, 24,
        [this] { m_callbacks.openEditor(m_job); }, m_strip));
    strip->addWidget(m_more);
    // The strip owns the effect, and stripOpacity and applyHover cast its graphics effect to this
    // type, so the effect must stay set.
    auto* fade = new QGraphicsOpacityEffect(m_strip);
    m_strip->setGraphicsEffect(fade);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(m_tile);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addLayout(statusColumn);
    row->addWidget(m_strip);

    Motion::apply(m_hoverAnimation, Motion::quick());
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyHover(value.toReal()); });
    // Starts at rest: strip at 0.55 and no fill.
    applyHover(0);

    connect(&context.status, &StatusBoard::jobStatusChanged, this, [this](const QUuid& jobID) {
        // The board reports every job's changes; only this job's id leads to a redraw.
        if (jobID == m_job.id)
            showStatus();
    });
    setJob(job, lastRun);
}

void JobListRow::setJob(const BackupJob& job, const QString& lastRun)
{
    // Compared against m_job before it is overwritten below. The old chip is replaced in the
    // layout, then the layout item replaceWidget hands back is deleted, and after it the old chip.
    if (job.mode != m_job.mode) {
        auto* mode = new TagChip(modeLabel(job.mode), modeSymbol(job.mode), Palette::labelSecondary, this);
        delete m_titleLine->replaceWidget(m_mode, mode);
        delete m_mode;
        m_mode = mode;
    }
    m_job = job;
    m_name->setText(job.name);
    m_name->setColor(job.isEnabled ? Palette::label : Palette::labelSecondary);
    if (job.isEnabled) {
        // Deleting a null pointer does nothing when the chip is already gone.
        delete m_off;
        m_off = nullptr;
    } else if (!m_off) {
        m_off = offChip(this);
        // Placed right after the mode chip, wherever that now sits in the title line.
        m_titleLine->insertWidget(m_titleLine->indexOf(m_mode) + 1, m_off);
    }
    m_source->setPath(job.source.path);
    m_destinations->setText(JobListPresentation::destinationSummary(job));
    // A short list of destinations stays whole; the source path, whose tooltip holds all of it, gives way
    // first.
    m_destinations->setMinimumWidth(
        std::min(m_destinations->sizeHint().width(), scaledLength(destinationsKeptWhole)));
    showLastRun(lastRun);
    showStatus();
}

void JobListRow::showLastRun(const QString& lastRun)
{
    m_lastRun->setText(lastRun);
}

void JobListRow::showStatus()
{
    const DestinationDisplayStatus status = m_context.status.jobStatus(m_job.id);
    // The tint depends on whether the job is enabled as well as on the status kind, and it colours
    // the folder tile.
    m_tint = jobTint(m_job.isEnabled, status.kind);
    m_tile->setSymbol(QStringLiteral("folder.fill"), PaletteColor(m_tint), false);
    m_status->setStatus(status.text(), status.color(), std::nullopt, status.pulsing());
    // For example, a job named Photos reads as "Photos backup, " followed by the status text.
    setAccessibleName(m_job.name + QStringLiteral(" backup, ") + status.text());
}

qreal JobListRow::stripOpacity() const
{
    // The cast holds because the constructor installs a QGraphicsOpacityEffect on the strip.
    return static_cast<QGraphicsOpacityEffect*>(m_strip->graphicsEffect())->opacity();
}

void JobListRow::fillPullDownMenu(QMenu& menu)
{
    // The "…" menu leads with Run and includes History; the right-click menu below leads with Edit
    // and has no History.
    menu.addAction(&m_commands.run);
    menu.addAction(&m_commands.edit);
    menu.addAction(&m_commands.duplicate);
    menu.addAction(&m_commands.toggle);
    menu.addSeparator();
    menu.addAction(&m_commands.showHistory);
    menu.addSeparator();
    menu.addAction(&m_commands.remove);
}

void JobListRow::fillContextMenu(QMenu& menu)
{
    menu.addAction(&m_commands.edit);
    menu.addAction(&m_commands.run);
    menu.addAction(&m_commands.duplicate);
    menu.addAction(&m_commands.toggle);
    menu.addSeparator();
    menu.addAction(&m_commands.remove);
}

void JobListRow::setHovering(bool hovering)
{
    // A repeated enter or leave with no change of state is ignored, so a running animation is not
    // restarted.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Stopped before m_hoverProgress is read as the start, so a reversal midway continues from
    // where it is: leaving at 0.4 animates from 0.4 down to 0.
    m_hoverAnimation.stop();
    const qreal target = hovering ? 1.0 : 0.0;
    // With reduced motion the row jumps straight to the end state.
    if (MotionSettings::instance().reduceMotion()) {
        applyHover(target);
        return;
    }
    m_hoverAnimation.setStartValue(m_hoverProgress);
    m_hoverAnimation.setEndValue(target);
    m_hoverAnimation.start();
}

void JobListRow::applyHover(qreal progress)
{
    m_hoverProgress = progress;
    static_cast<QGraphicsOpacityEffect*>(m_strip->graphicsEffect())
        ->setOpacity(restingStripOpacity + (1 - restingStripOpacity) * progress);
    // The fill in paintEvent depends on the same progress, so the row is repainted.
    update();
}

void JobListRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void JobListRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void JobListRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release still inside the row opens the editor, so dragging out before letting go does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_callbacks.openEditor(m_job);
}

void JobListRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The popup is filled in the right-click order.
    popUpMenu(*this, event->globalPos(), [this](QMenu& menu) { fillContextMenu(menu); });
    event->accept();
}

void JobListRow::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted and the row stays transparent.
    if (m_hoverProgress <= 0)
        return;
    // At full hover the well colour is drawn at 0.7 opacity; at half hover, 0.35.
    QPainter(this).fillRect(rect(), Palette::well.opacity(0.7 * m_hoverProgress).resolve(this));
}

} // namespace mv

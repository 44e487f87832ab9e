/*
 * A clickable card for one BackupMode. It shows a radio ring, the mode's symbol, its title, a
 * wrapped description and, for incremental only, a "Default" tag. A click reaches the KitButton
 * base, which runs `choose`. setSelected only changes the look (symbol colour, fill, border and
 * ring), so the owner must call it for the chosen row and clear the others. paintEvent draws the
 * card and the ring under the child widgets that hold the symbol and the texts.
 */
#include "ui/editors/ModeRow.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/JobEditorPresentation.h"
#include "ui/models/shared/EnumerationPresentation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

namespace {
constexpr qreal radius = 8;
constexpr int markSide = 16;
} // namespace

ModeRow::ModeRow(BackupMode mode, std::function<void()> choose, QWidget* parent)
    : KitButton(std::move(choose), false, parent)
    , m_mode(mode)
    , m_mark(new QWidget(this))
    , m_symbol(new SymbolImage(modeSymbol(mode), 12, SymbolWeight::medium, Palette::labelSecondary, this))
{
    setText(modeTitle(mode));
    setAccessibleName(modeTitle(mode));
    setAccessibleDescription(modeDescription(mode));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // An empty widget that only reserves the ring's place in the layout; paintEvent draws the ring
    // at its geometry.
    m_mark->setFixedSize(markSide, markSide);
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(m_symbol, 0, Qt::AlignVCenter);
    titleLine->addWidget(new TextLabel(modeTitle(mode), kitFont(15, QFont::Medium), Palette::label, this));
    // Only the incremental mode carries the tag.
    if (mode == BackupMode::incremental)
        titleLine->addWidget(new TagChip(QStringLiteral("Default"), std::nullopt, Palette::success, this));
    titleLine->addStretch(1);
    auto* description = new TextLabel(modeDescription(mode), kitFont(13), Palette::labelSecondary, this);
    description->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(titleLine);
    texts->addWidget(description);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    // Every child lets mouse events through, so a click anywhere on the card reaches the button
    // itself. This runs after all children exist; a child added later would catch clicks.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ModeRow::setSelected(bool selected)
{
    m_selected = selected;
    m_symbol->setColor(selected ? Palette::accent : Palette::labelSecondary);
    update();
}

QSize ModeRow::sizeHint() const
{
    // The hint is taken from the layout of mark, symbol and texts, so the wrapped description's
    // height counts in it.
    return layout()->sizeHint();
}

void ModeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    pressStyle().apply(painter);
    const QRectF shape = rect();
    painter.setPen(Qt::NoPen);
    // A selected card is filled with the accent at 6% opacity instead of the plain card colour.
    painter.setBrush((m_selected ? Palette::accent.opacity(0.06) : Palette::card).resolve(this));
    painter.drawPath(continuousRoundedRect(shape, radius));
    // A selected card gets a 1 px accent border at 35% opacity; an unselected one gets a 0.5 px
    // hairline.
    if (m_selected)
        strokeInside(painter, shape, radius, Palette::accent.opacity(0.35).resolve(this), 1);
    else
        strokeInside(painter, shape, radius, Palette::hairline.resolve(this), 0.5);

    // The radio mark: a ring drawn inside the circle's edge, thick when chosen.
    const qreal width = m_selected ? 5 : 1;
    const QRectF circle = QRectF(m_mark->geometry()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen((m_selected ? Palette::accent : Palette::hairlineStrong).resolve(this), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
}

} // namespace mv

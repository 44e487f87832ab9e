/*
 * Draws one sidebar entry as a checkable button: while checked, a tinted rounded highlight with
 * the symbol in the accent colour, and otherwise the symbol in secondary colour. The title follows
 * the symbol, elided to the space left. Auto-exclusive checking among sibling rows keeps one
 * section selected, and Return or Enter click the row like Space does.
 */
#include "ui/dashboard/SidebarRow.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/IconLibrary.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"

#include <QKeyEvent>
#include <QPainter>

namespace mv {

namespace {

// `rowHeight` is also the height `sizeHint` reports. `inset` is the horizontal gap between the
// row's edge and its highlight.
constexpr int rowHeight = 32;
constexpr qreal symbolSize = 16;
constexpr int inset = 8;

} // namespace

SidebarRow::SidebarRow(DashboardSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_focusRing(new FocusRing(this))
{
    setCheckable(true);
    // Checking one row unchecks its checkable siblings under the same parent, and the checked row
    // stays checked when clicked again.
    setAutoExclusive(true);
    setText(sectionTitle(section));
    setFont(kitFont(13));
    // Rows take focus from the keyboard only, so a mouse click does not move focus to the row.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("sidebar-") + sectionName(section));
}

QSize SidebarRow::sizeHint() const
{
    return { 180, rowHeight };
}

void SidebarRow::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click the row; every other key goes to the base button, which handles
    // Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 180 by 32 row gives an area of 164 by 30 at (8, 1), the shape of the highlight and of the
    // focus ring.
    const QRectF area = QRectF(rect()).adjusted(inset, 1, -inset, -1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent.opacity(0.16).resolve(this));
        painter.drawPath(continuousRoundedRect(area, 6));
    }
    const QColor symbolColour = (isChecked() ? Palette::accent : Palette::labelSecondary).resolve(this);
    // The symbol's centre sits 8 + 9.6 in from the area's left edge: at x = 25.6 for an area
    // starting at 8.
    const QPointF symbolCentre(area.left() + 8 + symbolSize * 0.6, area.center().y());
    IconLibrary::paint(
        painter, IconLibrary::textSizedBox(symbolCentre, symbolSize), sectionSymbol(m_section), symbolColour);
    painter.setPen(Palette::label.resolve(this));
    painter.setFont(font());
    // The text starts 35.2 in from the area's left edge (8 margin, 19.2 for the symbol, 8 gap) and
    // stops 8 short of its right edge.
    const QRectF textArea = area.adjusted(8 + symbolSize * 1.2 + 8, 0, -8, 0);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(text(), Qt::ElideRight, int(textArea.width())));
    m_focusRing->paint(painter, area, 6);
}

} // namespace mv

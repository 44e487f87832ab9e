/*
 * Wraps the desktop style to draw check boxes and item-view checks as the kit's rounded tick box.
 * It also swaps the focus rectangle for the kit's focus ring, drawn only while the keyboard moved
 * the focus. For a check box with neither text nor icon, subElementRect centres the box and gives
 * it the whole widget as click and focus area, sizeFromContents adds room for the ring, and
 * drawControl draws box and ring itself. polish puts an event filter on each check box; it clears
 * the window's keyboard-focus flag when focus arrives some other way.
 */
#include "ui/kit/KitStyle.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace mv {

namespace {

void paintTickBox(const QStyleOption& option, QPainter& painter)
{
    const qreal side = std::min(option.rect.width(), option.rect.height());
    // The box is the largest square that fits the option's rect, centred in it: a 20×16 rect gives
    // a 16 px box shifted 2 px right.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(side, side))
                           .translated(QRectF(option.rect).center() - QPointF(side / 2, side / 2));
    // A 1 px line lies on pixel centres when drawn half a pixel inside the box.
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // The corners scale with the box: a 16 px box gets a 3.52 px radius.
    const qreal radius = side * 0.22;
    // A partly checked box also counts as ticked; it draws a dash instead of a check mark.
    const bool ticked = option.state & (QStyle::State_On | QStyle::State_NoChange);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled))
        painter.setOpacity(0.5);
    if (ticked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::color(PaletteRole::accent, option.palette));
        painter.drawRoundedRect(box, radius, radius);
        // The mark's stroke scales with the box: 16/7, about 2.3 px, for a 16 px box.
        QPen mark(Palette::color(PaletteRole::onAccent, option.palette), side / 7);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter.setPen(mark);
        QPainterPath glyph;
        if (option.state & QStyle::State_NoChange) {
            // The dash runs across the middle, from 28% to 72% of the width.
            glyph.moveTo(box.left() + side * 0.28, box.center().y());
            glyph.lineTo(box.right() - side * 0.28, box.center().y());
        } else {
            // The check mark is three points placed as fractions of the side, so it keeps its
            // shape at any size.
            glyph.moveTo(box.left() + side * 0.26, box.top() + side * 0.52);
            glyph.lineTo(box.left() + side * 0.43, box.top() + side * 0.69);
            glyph.lineTo(box.left() + side * 0.75, box.top() + side * 0.32);
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyph);
    } else {
        // The outline is what shows there is a box to tick: as strong as an "off" switch's.
        painter.setPen(QPen(Palette::color(PaletteRole::labelTertiary, option.palette), 1));
        painter.setBrush(Palette::color(PaletteRole::well, option.palette));
        painter.drawRoundedRect(edge, radius, radius);
    }
    painter.restore();
}

// The room kept on each side of a title-less check box's tick box: the ring and a pixel of air.
constexpr int ringRoom = int(FocusRing::width) + 1;

// A check box without a title: the widget's own say, as an option made with initFrom() carries no text.
bool untitledCheckBox(const QStyleOption* option, const QWidget* widget)
{
    // When the widget is a check box, its own text and icon decide. Otherwise the option's button
    // text and icon decide, and an option that is not a button option counts as titled.
    if (const auto* box = qobject_cast<const QCheckBox*>(widget))
        return box->text().isEmpty() && box->icon().isNull();
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    return button && button->text.isEmpty() && button->icon.isNull();
}

} // namespace

KitStyle::KitStyle() = default;

void KitStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // The base style places the box and its focus rectangle without asking this style: drawn here, the box
    // stands in the middle and the ring goes round it at the widget's edge.
    if (element == CE_CheckBox && untitledCheckBox(option, widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton box = *button;
            // This goes through this style's subElementRect, which centres the indicator in the
            // widget.
            box.rect = subElementRect(SE_CheckBoxIndicator, option, widget);
            drawPrimitive(PE_IndicatorCheckBox, &box, painter, widget);
            // Nothing is drawn without focus; PE_FrameFocusRect then also skips the ring unless
            // the keyboard moved the focus.
            if (option->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                // Only the base QStyleOption part is copied, so the state, including
                // State_KeyboardFocusChange, and the palette reach the focus option.
                focus.QStyleOption::operator=(*option);
                focus.rect = subElementRect(SE_CheckBoxFocusRect, option, widget);
                drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect KitStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (untitledCheckBox(option, widget)) {
        // The ring follows the widget's edge, which sizeFromContents pushed ringRoom out from the
        // box on each side.
        if (element == SE_CheckBoxFocusRect)
            return option->rect;
        if (element == SE_CheckBoxIndicator || element == SE_CheckBoxClickRect) {
            // The indicator keeps the base style's size but moves to the widget's centre. The
            // click area is the whole widget, so a click in the margin still toggles.
            QRect box = QProxyStyle::subElementRect(SE_CheckBoxIndicator, option, widget);
            box.moveCenter(option->rect.center());
            return element == SE_CheckBoxClickRect ? option->rect : box;
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void KitStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Only check boxes get the filter; unpolish removes it from the same set.
    if (qobject_cast<QCheckBox*>(widget))
        widget->installEventFilter(this);
}

void KitStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QCheckBox*>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool KitStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break;
        default:
            // Focus that arrives for any reason outside the list above, such as a mouse click,
            // clears the window's flag. Options built for its widgets then lack
            // State_KeyboardFocusChange, so no ring is drawn until keyboard navigation sets it
            // again.
            static_cast<QWidget*>(watched)->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            break;
        }
    }
    // The event is always passed on, never consumed here.
    return QProxyStyle::eventFilter(watched, event);
}

QSize KitStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const
{
    const QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_CheckBox && untitledCheckBox(option, widget))
        return size + QSize(2 * ringRoom, 2 * ringRoom);
    return size;
}

void KitStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck) {
        // Both kinds of check use the same painter; the base style never draws them.
        paintTickBox(*option, *painter);
        return;
    }
    if (element == PE_FrameFocusRect) {
        if (option->state & State_KeyboardFocusChange)
            FocusRing::stroke(*painter, option->rect, 4, option->palette);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace mv

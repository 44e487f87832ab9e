/*
 * Draws one segment of a segmented control and turns Return and Enter into a click. Each paint
 * looks up the segment's button group to learn whether this segment sits at the control's left or
 * right end, judged by x position. It rounds only those ends and draws a divider on the left side
 * of every other segment. The focus ring is painted last, outside the clip used for the face.
 */
#include "ui/kit/SegmentButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mv {

namespace {

constexpr qreal cornerRadius = 6;
constexpr qreal disabledOpacity = 0.45;

// Which ends of the whole control this segment is: the leftmost and rightmost of its group.
std::pair<bool, bool> controlEnds(const QAbstractButton& segment)
{
    // Without a group the segment stands alone, so both of its ends are rounded.
    const QButtonGroup* group = segment.group();
    if (!group)
        return { true, true };
    // The list always holds this segment, because `segment.group()` returned this group, so the
    // min and max iterators are never end(). On equal x, min_element keeps the first match and max
    // the last.
    const QList<QAbstractButton*> buttons = group->buttons();
    const auto [first, last] = std::minmax_element(buttons.begin(), buttons.end(),
        [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
    return { *first == &segment, *last == &segment };
}

} // namespace

SegmentButton::SegmentButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
    , m_focusRing(new FocusRing(this))
{
    setCheckable(true);
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
}

void SegmentButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click the segment as Space does. Every other key, arrows included, goes on
    // to QPushButton unchanged.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);

    // The face runs past the sides shared with a neighbour, so only the control's two ends are rounded.
    const auto [leftEnd, rightEnd] = controlEnds(*this);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the edge draws crisp.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Each inner side is pushed out by twice the radius, so its rounded corners fall outside
    // rect() and the clip cuts them off. For an 80 px middle segment, the face runs from -11.5 to
    // 91.5 and both sides draw square.
    const QRectF face
        = bounds.adjusted(leftEnd ? 0 : -2 * cornerRadius, 0, rightEnd ? 0 : 2 * cornerRadius, 0);
    QPainterPath shape;
    shape.addRoundedRect(face, cornerRadius, cornerRadius);
    painter.setClipRect(rect());

    const PaletteColor fill = isChecked() ? Palette::accent
        : isDown() || underMouse()        ? Palette::hairlineStrong
                                          : Palette::well;
    painter.setPen(QPen(Palette::hairlineStrong.resolve(this), 1));
    painter.setBrush(fill.resolve(this));
    painter.drawPath(shape);
    // A segment that is not the left end draws its own left edge as the divider. Each shared side
    // therefore gets exactly one line, from the segment on its right.
    if (!leftEnd)
        painter.drawLine(QPointF(bounds.left(), bounds.top()), QPointF(bounds.left(), bounds.bottom()));

    painter.setPen((isChecked() ? Palette::onAccent : Palette::label).resolve(this));
    painter.setFont(font());
    // Eliding to width - 8 leaves 4 px of margin on each side of the title.
    painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));

    // Clipping is turned off so the focus ring is not cut by the clip set for the face.
    painter.setClipping(false);
    m_focusRing->paint(painter, rect(), cornerRadius);
}

} // namespace mv

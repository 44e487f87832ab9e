/*
 * Keeps a keyboard focus ring in step with a widget's focus. An event filter on the focus holder
 * records whether the last focus came from the keyboard and repaints the widget on every focus
 * change. The widget's own paint code calls paint(), which strokes only while isShown() holds.
 * stroke() draws two nested continuous outlines, a window-coloured halo inside and the accent line
 * at the edge.
 */
#include "ui/kit/FocusRing.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mv {

namespace {

// Wide enough to be seen at a glance where the ring's own line falls on an accent face (a chosen segment,
// a ticked box).
constexpr qreal haloWidth = 2;

} // namespace

FocusRing::FocusRing(QWidget* widget, QWidget* focusHolder)
    : QObject(widget)
    , m_widget(widget)
    , m_focusHolder(focusHolder ? focusHolder : widget)
{
    m_focusHolder->installEventFilter(this);
}

bool FocusRing::isShown() const
{
    return m_fromKeyboard && m_focusHolder->hasFocus();
}

void FocusRing::paint(QPainter& painter, const QRectF& frame, qreal radius) const
{
    if (isShown())
        stroke(painter, frame, radius, m_widget->palette());
}

void FocusRing::stroke(QPainter& painter, const QRectF& frame, qreal radius, const QPalette& palette)
{
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The halo lies just inside the accent line: with width 2 and haloWidth 2, the accent covers 0
    // to 2 px in from the frame and the halo 2 to 4 px.
    const qreal halo = width + haloWidth / 2;
    painter.setPen(QPen(palette.color(QPalette::Window), haloWidth));
    // Each radius shrinks by its inset so the curve stays parallel to the frame's corner; max
    // keeps a small radius from going below zero.
    painter.drawPath(
        continuousRoundedRect(frame.adjusted(halo, halo, -halo, -halo), std::max<qreal>(0, radius - halo)));
    painter.setPen(QPen(Palette::accent.resolve(palette), width));
    const qreal half = width / 2;
    painter.drawPath(
        continuousRoundedRect(frame.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_focusHolder && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                m_fromKeyboard = true;
                break;
            // Returning to the window or closing a popup leaves m_fromKeyboard as it was.
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                break;
            // A click, or any other reason, hides the ring.
            default:
                m_fromKeyboard = false;
                break;
            }
        }
        // The widget repaints on focus out as well, so the ring disappears when focus leaves.
        m_widget->update();
    }
    // The event is never consumed: the focus holder still gets it.
    return QObject::eventFilter(watched, event);
}

} // namespace mv

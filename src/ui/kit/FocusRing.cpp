#include "ui/kit/FocusRing.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mv {

namespace {

constexpr qreal haloWidth = 1;

} // namespace

FocusRing::FocusRing(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
}

bool FocusRing::isShown() const
{
    return m_fromKeyboard && m_widget->hasFocus();
}

void FocusRing::paint(QPainter& painter, const QRectF& frame, qreal radius) const
{
    if (!isShown())
        return;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const qreal halo = width + haloWidth / 2;
    painter.setPen(QPen(m_widget->palette().color(QPalette::Window), haloWidth));
    painter.drawPath(
        continuousRoundedRect(frame.adjusted(halo, halo, -halo, -halo), std::max<qreal>(0, radius - halo)));
    painter.setPen(QPen(Palette::accent.resolve(m_widget), width));
    const qreal half = width / 2;
    painter.drawPath(
        continuousRoundedRect(frame.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                m_fromKeyboard = true;
                break;
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                break;
            default:
                m_fromKeyboard = false;
                break;
            }
        }
        m_widget->update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mv

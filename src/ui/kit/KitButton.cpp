/*
 * Gives the kit's buttons their shared behaviour. A click runs the stored action only if
 * acceptsClicks() agrees at that moment, and key presses are refused the same way. Hover, enter,
 * leave and hide events set a hover flag, whose 0–1 progress either animates through the
 * hoverProgress property or jumps at once. Every paint ends with the focus ring drawn over the
 * subclass's face.
 */
#include "ui/kit/KitButton.h"

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/Motion.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>

namespace mv {

KitButton::KitButton(std::function<void()> action, bool hoverMotion, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_hoverMotion(hoverMotion)
    , m_pressStyle(this)
    , m_focusRing(new FocusRing(this))
{
    installKitAccessibility();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // The action is tied to clicked, so it runs only once a click completes. acceptsClicks is
    // asked again then, because a subclass may refuse clicks while still enabled.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (acceptsClicks() && m_action)
            m_action();
    });
}

void KitButton::followEnablement(const QAction& command)
{
    // The current state is copied here because enabledChanged only reports later changes.
    setEnabled(command.isEnabled());
    connect(&command, &QAction::enabledChanged, this, &QWidget::setEnabled);
}

bool KitButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        setHovering(true);
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
    // Hiding clears the hover, so a button shown again does not start out hovered.
    case QEvent::Hide:
        setHovering(false);
        break;
    case QEvent::Paint: {
        // The ring goes over whatever face the button painted, under the same press scale.
        const bool handled = QAbstractButton::event(event);
        QPainter painter(this);
        m_pressStyle.apply(painter);
        m_focusRing->paint(painter, rect(), faceRadius());
        return handled;
    }
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void KitButton::keyPressEvent(QKeyEvent* event)
{
    if (!acceptsClicks()) {
        // The ignored key goes on to the parent instead of pressing a button that would not act.
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::setHovering(bool hovering)
{
    // Enter and HoverEnter both arrive for one entry; the early return keeps the second one from
    // restarting the fade.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const qreal target = hovering ? 1 : 0;
    if (m_hoverMotion)
        Motion::animate(*this, "hoverProgress", {}, target, Motion::quick());
    else
        setHoverProgress(target);
}

void KitButton::setHoverProgress(qreal progress)
{
    m_hoverProgress = progress;
    update();
}

} // namespace mv

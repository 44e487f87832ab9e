/*
 * A rounded card whose fill and border blend between two palette colours by m_highlight, a value
 * from 0 to 1. setHighlighted animates that value through Motion, and setHighlight repaints for
 * each value. A tint replaces the blended fill but not the border. cardSurface wraps an existing
 * widget in such a card, in place of its parent. paintEvent passes the exposed region on, so a
 * repaint can skip the full shape.
 */
#include "ui/kit/CardSurface.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/Motion.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

CardSurface::CardSurface(qreal radius, bool highlighted, std::optional<PaletteColor> tint, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_highlighted(highlighted)
    , m_highlight(highlighted ? 1 : 0)
    , m_tint(std::move(tint))
{
    installKitAccessibility();
}

void CardSurface::setHighlighted(bool highlighted)
{
    // A repeated call with the same state starts no animation.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    Motion::animate(*this, "highlight", {}, highlighted ? 1.0 : 0.0, Motion::quick());
}

void CardSurface::setHighlight(qreal highlight)
{
    m_highlight = highlight;
    update();
}

void CardSurface::setTint(std::optional<PaletteColor> tint)
{
    m_tint = std::move(tint);
    update();
}

QColor CardSurface::fillColor() const
{
    if (m_tint)
        return m_tint->resolve(this);
    // Weight 0 gives the card colour, 1 gives the raised one, and 0.5 is halfway between them.
    return Palette::mix(Palette::card.resolve(this), Palette::cardRaised.resolve(this), m_highlight);
}

QColor CardSurface::borderColor() const
{
    return Palette::mix(Palette::hairline.resolve(this), Palette::hairlineStrong.resolve(this), m_highlight);
}

void CardSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintSurface(painter, rect(), m_radius, fillColor(), borderColor(), event->region());
}

CardSurface* cardSurface(QWidget* content, qreal radius, bool highlighted, std::optional<PaletteColor> tint)
{
    // The card takes the content's parent; adding the content to the card's layout then puts it
    // inside the card.
    auto* card = new CardSurface(radius, highlighted, std::move(tint), content->parentWidget());
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return card;
}

} // namespace mv

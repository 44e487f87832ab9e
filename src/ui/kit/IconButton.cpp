/*
 * Paints a square, glyph-only button: a well behind the glyph while hovered, and the named symbol
 * centred in a box sized from the glyph's text size. The glyph's colour is chosen from the tint,
 * the active state and whether the button is enabled. The size is fixed at construction from the
 * requested side, rounded up. Setters repaint only when something changed; help sets the tooltip
 * and the accessible name together.
 */
#include "ui/kit/IconButton.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconLibrary.h"

#include <QPainter>

#include <cmath>

namespace mv {

namespace {
constexpr qreal glyphFactor = 0.46;
constexpr qreal cornerRadius = 6;
} // namespace

IconButton::IconButton(const QString& symbol, const QString& help, bool isActive,
    std::optional<PaletteColor> tint, qreal size, std::function<void()> action, QWidget* parent)
    : KitButton(std::move(action), false, parent)
    , m_symbol(symbol)
    , m_active(isActive)
    , m_tint(std::move(tint))
    , m_size(size)
{
    setHelp(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // sizeHint rounds m_size up: 27.5 gives a fixed 28 by 28.
    setFixedSize(sizeHint());
}

void IconButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::setHelp(const QString& help)
{
    // Both must already match to skip, since the two are always set together.
    if (help == toolTip() && help == accessibleName())
        return;
    setToolTip(help);
    setAccessibleName(help);
}

void IconButton::setTint(std::optional<PaletteColor> tint)
{
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    update();
}

QSize IconButton::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void IconButton::setGlyph(qreal size, SymbolWeight weight)
{
    m_glyphSize = size;
    m_weight = weight;
    update();
}

qreal IconButton::glyphSize() const
{
    // By default a 28 px side gives a text size of 12.88, and textSizedBox makes the glyph's
    // square 1.2 times that, 15.456.
    return m_glyphSize.value_or(m_size * glyphFactor);
}

QRectF IconButton::glyphRect() const
{
    return IconLibrary::textSizedBox(QRectF(rect()).center(), glyphSize());
}

QColor IconButton::glyphColor() const
{
    // A tint wins over the active accent, which wins over the secondary label colour.
    QColor color = (m_tint ? *m_tint : m_active ? Palette::accent : Palette::labelSecondary).resolve(this);
    // A button that cannot act now fades, as a disabled text button does.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45);
    return color;
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The press style is applied before any drawing, so it holds for the well and the glyph alike.
    pressStyle().apply(painter);
    if (hovering()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::well.resolve(this));
        painter.drawPath(continuousRoundedRect(rect(), cornerRadius));
    }
    IconLibrary::paint(painter, glyphRect(), m_symbol, glyphColor(), m_weight);
}

} // namespace mv

/*
 * Paints a status capsule: a tinted rounded background, a child StatusDot at the left, an optional
 * symbol, and the text drawn from a pre-shaped ShapedLine. setStatus always forwards colour and
 * pulsing to the dot, but repaints or re-lays out the chip only when its own text, colour or
 * symbol changed. sizeHint and paintEvent share the same padding constants, so the painted pieces
 * fit the size the chip asks for. The accessible name follows the text.
 */
#include "ui/kit/StatusChip.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconLibrary.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/TypeScale.h"

#include <QPainter>

#include <cmath>

namespace mv {

namespace {
constexpr qreal dotSize = 5;
constexpr qreal spacing = 5;
constexpr qreal symbolSize = 11;
constexpr qreal sidePadding = 7;
constexpr qreal verticalPadding = 3;
constexpr qreal capsuleOpacity = 0.12;
} // namespace

StatusChip::StatusChip(
    const QString& text, PaletteColor color, std::optional<QString> symbol, bool pulsing, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_symbol(std::move(symbol))
    , m_dot(new StatusDot(color, pulsing, dotSize, this))
{
    // The dot already exists here, since it is built in the initialiser list, so placeDot can
    // position it.
    installKitAccessibility();
    m_text.setText(text, textFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    placeDot();
}

void StatusChip::setStatus(
    const QString& text, PaletteColor color, std::optional<QString> symbol, bool pulsing)
{
    // These reach the dot before the early return below, because pulsing is not part of that
    // comparison. StatusDot itself ignores values that have not changed.
    m_dot->setColor(color);
    m_dot->setPulsing(pulsing);
    if (text == m_text.text() && color == m_color && symbol == m_symbol)
        return;
    // Only the words and the symbol take room: a new colour is repainted in place.
    const bool resized = text != m_text.text() || symbol != m_symbol;
    m_text.setText(text, textFont());
    m_color = color;
    m_symbol = std::move(symbol);
    setAccessibleName(text);
    // updateGeometry makes the layout ask for the new sizeHint; a colour change alone keeps the
    // size.
    if (resized)
        updateGeometry();
    update();
}

QFont StatusChip::textFont() const
{
    return kitFont(12, QFont::Medium);
}

QSize StatusChip::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Width is padding, dot, gap, optional symbol and gap, text, then padding: 7 + 5 + 5 + 16 +
    // text + 7. A 40 px text gives 80 px with a symbol and 64 px without. Height is the font
    // height plus 3 px above and below, rounded up.
    const qreal width = sidePadding + dotSize + spacing + (m_symbol ? symbolSize + spacing : 0)
        + metrics.horizontalAdvance(m_text.text()) + sidePadding;
    return { int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * verticalPadding)) };
}

void StatusChip::resizeEvent(QResizeEvent* event)
{
    placeDot();
    QWidget::resizeEvent(event);
}

void StatusChip::placeDot()
{
    // The dot sits 7 px from the left, vertically centred with integer division. A 20 px chip with
    // a 5 px dot places it at y = 7.
    m_dot->move(int(sidePadding), (height() - m_dot->height()) / 2);
}

void StatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.opacity(capsuleOpacity).resolve(this));
    // A radius of half the height makes both ends fully round at any width.
    painter.drawPath(continuousRoundedRect(frame, frame.height() / 2));

    const QColor ink = m_color.resolve(this);
    // Content starts after the side padding, the dot and one gap, at x = 17. This matches the sum
    // used in sizeHint.
    qreal x = sidePadding + dotSize + spacing;
    if (m_symbol) {
        IconLibrary::paint(painter,
            IconLibrary::textSizedBox({ x + symbolSize / 2, frame.center().y() }, symbolSize), *m_symbol, ink,
            SymbolWeight::semibold);
        x += symbolSize + spacing;
    }
    painter.setPen(ink);
    // The text box spans the full height, and ShapedLine centres the line vertically within it.
    m_text.paint(painter, QRectF(x, 0, frame.width() - x, frame.height()));
}

} // namespace mv

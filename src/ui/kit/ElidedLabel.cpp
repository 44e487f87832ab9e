#include "ui/kit/ElidedLabel.h"

#include "ui/kit/KitAccessibility.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// More characters than fit the widest label: even the narrowest glyphs are more than a pixel wide.
constexpr qsizetype shownCharacters = 4096;

// The first `count` characters of `text`, never ending inside a surrogate pair.
QString head(const QString& text, qsizetype count)
{
    return text.left(count > 0 && text.at(count - 1).isHighSurrogate() ? count - 1 : count);
}

// The last `count` characters of `text`, never starting inside a surrogate pair.
QString tail(const QString& text, qsizetype count)
{
    return text.right(count > 0 && text.at(text.size() - count).isLowSurrogate() ? count - 1 : count);
}

QString shownPart(const QString& text, Qt::TextElideMode mode)
{
    if (text.size() <= shownCharacters)
        return text;
    const QString ellipsis = QStringLiteral("…");
    switch (mode) {
    case Qt::ElideLeft:
        return ellipsis + tail(text, shownCharacters);
    case Qt::ElideMiddle:
        return head(text, shownCharacters / 2) + ellipsis + tail(text, shownCharacters / 2);
    case Qt::ElideRight:
    case Qt::ElideNone:
        break;
    }
    return head(text, shownCharacters) + ellipsis;
}

} // namespace

ElidedLabel::ElidedLabel(
    const QString& text, const QFont& font, PaletteColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_mode(mode)
{
    installKitAccessibility();
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_text = text;
    m_shown = shownPart(text, m_mode);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    // A figure that changes ten times a second would otherwise lay the window out each time: the layout
    // hears of the label only when what it reads of it changed, and a label given its width whatever its
    // text says is not even measured.
    const bool sizedByText = sizePolicy().horizontalPolicy() != QSizePolicy::Ignored;
    const int before = sizedByText ? shownWidth() : 0;
    m_text = text;
    m_shown = shownPart(text, m_mode);
    m_shownWidth = -1;
    m_elidedWidth = -1;
    setAccessibleName(text);
    if (sizedByText && shownWidth() != before)
        updateGeometry();
    update();
}

int ElidedLabel::shownWidth() const
{
    if (m_shownWidth < 0)
        m_shownWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_shown)));
    return m_shownWidth;
}

void ElidedLabel::setColor(PaletteColor color)
{
    m_color = std::move(color);
    update();
}

QString ElidedLabel::elidedText() const
{
    return shownLine().text();
}

const ShapedLine& ElidedLabel::shownLine() const
{
    // A label under a pulse is repainted on every frame with the same text and width: it is cut and shaped
    // once.
    if (m_elidedWidth != width()) {
        // A text that fits is shaped once, for its width and to be drawn.
        m_elided.setText(m_shown, font());
        if (m_elided.width() > width())
            m_elided.setText(fontMetrics().elidedText(m_shown, m_mode, width()), font());
        m_elidedWidth = width();
    }
    return m_elided;
}

QRect ElidedLabel::textRect() const
{
    return { 0, 0, std::min(fontMetrics().horizontalAdvance(elidedText()), width()), height() };
}

QSize ElidedLabel::sizeHint() const
{
    return { shownWidth(), int(std::ceil(QFontMetricsF(font()).height())) };
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return { int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))),
        int(std::ceil(metrics.height())) };
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_shownWidth = -1;
        m_elidedWidth = -1;
    }
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.resolve(this));
    shownLine().paint(painter, rect());
}

} // namespace mv

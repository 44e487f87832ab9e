#include "ui/kit/TextLabel.h"

#include <QEvent>

namespace mv {

TextLabel::TextLabel(const QString& text, const QFont& font, PaletteColor color, QWidget* parent)
    : QLabel(text, parent)
    , m_color(std::move(color))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void TextLabel::setColor(PaletteColor color)
{
    m_color = std::move(color);
    applyColor();
}

int TextLabel::heightForWidth(int width) const
{
    if (text() != m_measuredText || wordWrap() != m_measuredWrapping
        || contentsMargins() != m_measuredMargins) {
        m_measuredText = text();
        m_measuredWrapping = wordWrap();
        m_measuredMargins = contentsMargins();
        m_heights.clear();
    }
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    // A window dragged wider or narrower asks at every width on its way: only the recent ones are kept.
    if (m_heights.size() >= 32)
        m_heights.clear();
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void TextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    // A new palette from a parent may mean a new appearance: the text colour follows it.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
    QLabel::changeEvent(event);
}

void TextLabel::applyColor()
{
    const QColor colour = m_color.resolve(this);
    if (palette().color(QPalette::WindowText) == colour)
        return;
    m_applying = true;
    // Only the text colour is the label's own; every other role stays inherited from its parents.
    QPalette own;
    own.setColor(QPalette::WindowText, colour);
    setPalette(own);
    m_applying = false;
}

} // namespace mv

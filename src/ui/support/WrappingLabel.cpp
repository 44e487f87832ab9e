#include "ui/support/WrappingLabel.h"

#include <QEvent>

namespace mv {

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, PaletteColor color, QWidget* parent)
    : TextLabel(text, font, std::move(color), parent)
{
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const
{
    if (text() != m_measured) {
        m_measured = text();
        m_heights.clear();
    }
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    // A window dragged wider or narrower asks at every width on its way: only the recent ones are kept.
    if (m_heights.size() >= 32)
        m_heights.clear();
    const int height = TextLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void WrappingLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    TextLabel::changeEvent(event);
}

} // namespace mv

#include "ui/kit/ShapedLine.h"

#include <QPainter>
#include <QTextLine>

namespace mv {

ShapedLine::ShapedLine()
{
    // Kept after the line is laid out, so each paint draws the shaped glyphs instead of shaping again.
    m_layout.setCacheEnabled(true);
}

void ShapedLine::setText(const QString& text, const QFont& font)
{
    if (text == m_text && font == m_font)
        return;
    m_text = text;
    m_font = font;
    m_layout.setText(text);
    m_layout.setFont(font);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    line.setPosition({ 0, 0 });
    m_layout.endLayout();
}

qreal ShapedLine::width() const
{
    return m_layout.lineCount() == 1 ? m_layout.lineAt(0).naturalTextWidth() : 0;
}

void ShapedLine::paint(QPainter& painter, const QRectF& box) const
{
    if (m_layout.lineCount() != 1)
        return;
    // drawText centres the line's ascent and descent in the box.
    const QTextLine line = m_layout.lineAt(0);
    const qreal top = box.top() + (box.height() - (line.ascent() + line.descent())) / 2;
    m_layout.draw(&painter, QPointF(box.left(), top));
}

} // namespace mv

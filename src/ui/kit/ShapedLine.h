#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

class QPainter;
class QRectF;

namespace mv {

// One line of plain text, shaped once and drawn on every paint after. A label under a pulse, or beside
// figures that change ten times a second, is repainted many times with the same words; shaping them again
// each time was most of what such a paint cost.
class ShapedLine {
public:
    ShapedLine();

    const QString& text() const { return m_text; }
    // Shapes `text` in `font`; nothing when the line holds both already.
    void setText(const QString& text, const QFont& font);
    // The width the shaped text takes.
    qreal width() const;
    // Draws the line from the left of `box`, centred in its height, in the painter's pen: the pixels
    // QPainter::drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text) draws in the line's font.
    void paint(QPainter& painter, const QRectF& box) const;

private:
    QString m_text;
    QFont m_font;
    QTextLayout m_layout;
};

} // namespace mv

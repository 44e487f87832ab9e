/*
 * A read-only, selectable plain text view whose text colour is resolved from a palette colour
 * against the widget and applied again on each palette change, over a transparent base.
 */
#include "ui/kit/PlainTextBox.h"

#include <QEvent>

namespace mv {

PlainTextBox::PlainTextBox(const QFont& font, PaletteColor color, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_color(std::move(color))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFont(font);
    viewport()->setAutoFillBackground(false);
    applyColor();
}

void PlainTextBox::setColor(PaletteColor color)
{
    m_color = std::move(color);
    applyColor();
}

void PlainTextBox::changeEvent(QEvent* event)
{
    // A new palette from the window may mean a new appearance: the text colour follows it.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
    QPlainTextEdit::changeEvent(event);
}

void PlainTextBox::applyColor()
{
    // setPalette sends this widget a PaletteChange, and the flag keeps changeEvent from calling
    // applyColor again from inside it.
    m_applying = true;
    QPalette colours;
    colours.setColor(QPalette::Text, m_color.resolve(this));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    m_applying = false;
}

} // namespace mv

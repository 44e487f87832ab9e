#pragma once

#include "ui/kit/Palette.h"

#include <QPlainTextEdit>

namespace mv {

// Read-only text to read and select, such as a log, in a palette colour that follows the appearance, on the
// background of what holds it. Only the lines in view are laid out, so a long text costs no more than a
// short one to show.
class PlainTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    PlainTextBox(const QFont& font, PaletteColor color, QWidget* parent = nullptr);

    void setColor(PaletteColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    PaletteColor m_color;
    bool m_applying = false;
};

} // namespace mv

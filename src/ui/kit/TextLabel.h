#pragma once

#include "ui/kit/Palette.h"

#include <QHash>
#include <QLabel>

namespace mv {

// A label (wrapping where asked) in a kit font and a palette colour that follows the appearance it is shown
// in. It remembers the height its text needs at each width it was asked about: a window's layouts ask every
// wrapped label the same heights each time anything in the window changes size, a running backup's figures
// ten times a second, and each answer would lay the whole paragraph out again.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(const QString& text, const QFont& font, PaletteColor color, QWidget* parent = nullptr);

    void setColor(PaletteColor color);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    PaletteColor m_color;
    bool m_applying = false;
    // What the heights were measured for: a new text, wrapping or margin starts afresh.
    mutable QString m_measuredText;
    mutable bool m_measuredWrapping = false;
    mutable QMargins m_measuredMargins;
    mutable QHash<int, int> m_heights;
};

} // namespace mv

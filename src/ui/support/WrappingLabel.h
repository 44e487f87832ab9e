#pragma once

#include "ui/kit/TextLabel.h"

#include <QHash>

namespace mv {

// A TextLabel that wraps its words and remembers the height its text needs at each width it was asked
// about. A page of wrapped paragraphs is asked the same heights many times over while its layouts settle,
// and each answer would lay the whole paragraph out again; a new text or font starts afresh.
class WrappingLabel : public TextLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, const QFont& font, PaletteColor color, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable QString m_measured; // the text the heights are for
    mutable QHash<int, int> m_heights;
};

} // namespace mv

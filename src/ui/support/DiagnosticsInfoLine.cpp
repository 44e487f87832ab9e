/*
 * Lays out one diagnostics fact as a fixed-width label beside its value. The value is a wrapping
 * label when the fact is never elided and an eliding label otherwise. Both label and value sit on
 * a shared baseline, and only the value stretches.
 */
#include "ui/support/DiagnosticsInfoLine.h"

#include "ui/kit/ElidedLabel.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <QHBoxLayout>

namespace mv {

DiagnosticsInfoLine::DiagnosticsInfoLine(const DiagnosticsLine& line, QWidget* parent)
    : QWidget(parent)
    , m_line(line)
    , m_label(new TextLabel(line.label, kitFont(12), Palette::labelTertiary, this))
{
    const PaletteColor color = line.warning ? Palette::danger : Palette::label;
    if (line.elide == Qt::ElideNone) {
        auto* value = new TextLabel(line.value, kitFont(13), color, this);
        value->setWordWrap(true);
        m_value = value;
    } else {
        m_value = new ElidedLabel(line.value, kitFont(13), color, line.elide, this);
        // The value may be cut to any width; the row spans the card.
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_label->setFixedWidth(labelWidth);
    m_value->setToolTip(line.value);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Baseline alignment keeps the 12-point label on the same baseline as the 13-point value, even
    // when the value wraps.
    row->addWidget(m_label, 0, Qt::AlignBaseline);
    row->addWidget(m_value, 1, Qt::AlignBaseline);
}

} // namespace mv

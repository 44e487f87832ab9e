#pragma once

#include "ui/models/support/SupportTexts.h"

#include <QWidget>

namespace mv {

class TextLabel;

// One fact of the diagnostics card: its label in a 68 px column, then its value, with the whole value as
// tooltip; a warning value is in the danger colour. The value is on one line cut where the fact says, or
// wrapped onto as many lines as it needs when the fact is never cut.
class DiagnosticsInfoLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 68;

    explicit DiagnosticsInfoLine(const DiagnosticsLine& line, QWidget* parent = nullptr);

    const DiagnosticsLine& line() const { return m_line; }
    TextLabel* labelView() const { return m_label; }
    QWidget* valueView() const { return m_value; }

private:
    DiagnosticsLine m_line;
    TextLabel* m_label;
    QWidget* m_value;
};

} // namespace mv

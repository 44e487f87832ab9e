#pragma once

#include <QPushButton>

namespace mv {

class FocusRing;

// One segment of a segmented control: a checkable button that the keyboard chooses as a click does. Space,
// Return and Enter choose it, and the arrow keys move to the next segment of its group and choose that. It is
// never a dialog's default button, so Return on it chooses the segment rather than the dialog's action.
// The segments of a button group laid side by side read as one control: a well edged in the strong hairline,
// rounded at its two ends, with the chosen segment filled in the accent colour in either appearance.
class SegmentButton : public QPushButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& title, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing* m_focusRing;
};

} // namespace mv

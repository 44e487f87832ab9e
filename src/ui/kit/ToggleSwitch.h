#pragma once

#include <QAbstractButton>

namespace mv {

class FocusRing;

// A small on/off switch without a label of its own: a capsule, accent-filled while on, with a round knob at
// the end it is switched to. `name` is what accessibility reads (the row's title names it on screen). Off,
// the capsule keeps an edge that stands out from the card it sits on, and the keyboard focus ring goes around
// it.
// - plain: the editors' switch; off, a faint capsule.
// - outlined: a settings row's switch; off, a well, and dimmed while disabled.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { plain, outlined };

    ToggleSwitch(Kind kind, bool on, const QString& name, QWidget* parent = nullptr);

    // The capsule, inside the room kept for the focus ring.
    QRectF track() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    FocusRing* m_focusRing;
};

} // namespace mv

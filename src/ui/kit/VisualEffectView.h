#pragma once

#include <QWidget>

namespace mv {

enum class VisualEffectMaterial { popover, sidebar, windowBackground };

// The material behind a panel. Linux desktops offer no blur to a program, so the material is an opaque colour
// for the appearance the view is in.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectView(VisualEffectMaterial material, QWidget* parent = nullptr);

    VisualEffectMaterial material() const { return m_material; }
    void setMaterial(VisualEffectMaterial material);

    QColor materialColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VisualEffectMaterial m_material;
};

} // namespace mv

#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QPalette;
class QWidget;

namespace mv {

// The kit's keyboard focus ring. It follows the focus of the widget it is made for (or of the child that
// widget hands its focus to) and shows only while that focus came from the keyboard (Tab, Backtab or a
// shortcut), so a click never leaves a ring behind; the widget paints it last with paint(). Leaving the
// window or opening a menu keeps what the focus came from, so the ring is back when the window is.
class FocusRing : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* widget, QWidget* focusHolder = nullptr);

    bool isShown() const;
    // Strokes the ring inside `frame`, rounded by `radius`: an accent line at the edge with a line of the
    // window colour inside it, so it stands out on an accent-filled face as well as on a card.
    void paint(QPainter& painter, const QRectF& frame, qreal radius) const;
    // The same ring, for a control the style paints, in the colours of `palette`.
    static void stroke(QPainter& painter, const QRectF& frame, qreal radius, const QPalette& palette);

    // The room a control keeps around its face when the ring is to be drawn outside that face.
    static constexpr qreal width = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QWidget* m_focusHolder;
    bool m_fromKeyboard = false;
};

} // namespace mv

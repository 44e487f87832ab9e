#pragma once

#include <QProxyStyle>

namespace mv {

// The desktop's style with the kit's tick boxes: a rounded square edged in the strong hairline, so an
// unticked box stands out from the card it sits on in the light and the dark appearance alike; ticked, it
// fills with the accent colour. Check boxes and the tick boxes of lists both use it. The controls it paints
// show the kit's focus ring when the keyboard gave them the focus; a check box without a title (its row names
// it) keeps room round its tick box for the ring, so the ring goes round the box instead of over it. As with
// the kit's own controls, a click never leaves a ring behind: focus that a click gives a check box ends the
// window's keyboard navigation until the next Tab.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QRect subElementRect(
        SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
        const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace mv

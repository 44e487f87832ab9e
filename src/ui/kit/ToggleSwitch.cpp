#include "ui/kit/ToggleSwitch.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"

#include <QPainter>

#include <cmath>

namespace mv {

namespace {

constexpr QSizeF capsule(26, 15);
// The ring and the thin line inside it sit outside the capsule.
constexpr qreal ringRoom = FocusRing::width + 1;

} // namespace

ToggleSwitch::ToggleSwitch(Kind kind, bool on, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_focusRing(new FocusRing(this))
{
    setCheckable(true);
    setChecked(on);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return { int(std::ceil(capsule.width() + 2 * ringRoom)),
        int(std::ceil(capsule.height() + 2 * ringRoom)) };
}

QRectF ToggleSwitch::track() const
{
    return { QPointF(ringRoom, ringRoom), capsule };
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool outlined = m_kind == Kind::outlined;
    if (outlined)
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // A 1 px line lies on pixel centres when drawn half a pixel inside the capsule.
    const QRectF edge = track().adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = edge.height() / 2;
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent.resolve(this));
    } else {
        // Off, the edge is what shows the control: tertiary label ink stands out 3:1 from a card in both
        // appearances, where a hairline would not.
        painter.setPen(QPen(Palette::labelTertiary.resolve(this), 1));
        painter.setBrush((outlined ? Palette::well : Palette::labelTertiary.opacity(0.5)).resolve(this));
    }
    painter.drawRoundedRect(edge, radius, radius);

    const qreal knob = edge.height() - 3;
    const qreal x = isChecked() ? edge.right() - 1.5 - knob : edge.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, edge.top() + 1.5, knob, knob));

    m_focusRing->paint(painter, rect(), capsule.height() / 2 + ringRoom);
}

} // namespace mv

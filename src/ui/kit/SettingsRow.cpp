/*
 * Lays out one row of a settings list: a title with an optional wrapping detail on the left, and
 * an optional accessory pinned to the right and vertically centred. The row is underlined by a
 * hairline that starts 12 px in and runs to the right edge.
 */
#include "ui/kit/SettingsRow.h"

#include "ui/kit/Palette.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

namespace {
constexpr qreal hairlineInset = 12;
constexpr qreal hairlineHeight = 0.5;
} // namespace

SettingsRow::SettingsRow(
    const QString& title, std::optional<QString> detail, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleLabel = new TextLabel(title, kitFont(15), Palette::label, this);
    text->addWidget(titleLabel);
    if (detail) {
        m_detail = new TextLabel(*detail, kitFont(13), Palette::labelSecondary, this);
        m_detail->setWordWrap(true);
        text->addWidget(m_detail);
    }
    // A stretch of 1 gives the text column the spare width, so a long detail wraps instead of
    // crowding the accessory.
    row->addLayout(text, 1);
    // The expanding spacer keeps the accessory at the right edge even when the text column is
    // narrow.
    row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (accessory) {
        row->addWidget(accessory, 0, Qt::AlignVCenter);
        // The title names a control that has no name of its own on the accessibility bus.
        titleLabel->setBuddy(accessory);
    }
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 0.5 px strip sits on the row's last half pixel and runs from x = 12 to the right edge.
    // With antialiasing it renders as a faint half-tone line.
    painter.fillRect(
        QRectF(hairlineInset, height() - hairlineHeight, width() - hairlineInset, hairlineHeight),
        Palette::hairline.resolve(this));
}

} // namespace mv

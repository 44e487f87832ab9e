/*
 * Draws one history run as a pressable button: a dot in the result's colour, a line of names, an
 * error line when `ActivityRowPresentation` gives one, and an age label on the right. The age is
 * set at construction and can be retold with `showAge` when the moment moves, without rebuilding
 * the row. Painting covers only the pressed fill and the focus ring, since the labels draw
 * themselves.
 */
#include "ui/dashboard/RecentRunRow.h"

#include "model/Format.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/MVPressStyle.h"
#include "ui/kit/Palette.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/shared/ActivityRowPresentation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

namespace {

// Running shows the accent colour, success the success colour and failed the danger colour. Every
// other result falls to the warning colour.
PaletteColor resultColor(RunResult result)
{
    switch (result) {
    case RunResult::running:
        return Palette::accent;
    case RunResult::success:
        return Palette::success;
    case RunResult::failed:
        return Palette::danger;
    default:
        return Palette::warning;
    }
}

} // namespace

RecentRunRow::RecentRunRow(
    const BackupRunRecord& record, bool showJob, const QDateTime& moment, QWidget* parent)
    : QAbstractButton(parent)
    , m_record(record)
    , m_press(new MVPressStyle(this))
    , m_focusRing(new FocusRing(this))
    , m_age(new TextLabel({}, kitFont(12), Palette::labelTertiary, this))
{
    auto* names = new QHBoxLayout;
    names->setSpacing(4);
    // With `showJob`, the line reads job name, route arrow, destination. Without it, only the
    // destination is shown, smaller and fainter.
    if (showJob) {
        names->addWidget(new ElidedLabel(
            record.jobName, kitFont(13, QFont::Medium), Palette::label, Qt::ElideRight, this));
        names->addWidget(new TextLabel(
            ActivityRowPresentation::routeArrow(record), kitFont(12), Palette::labelTertiary, this));
        names->addWidget(new ElidedLabel(
            record.destinationName, kitFont(13), Palette::labelSecondary, Qt::ElideRight, this));
    } else {
        names->addWidget(new ElidedLabel(
            record.destinationName, kitFont(12), Palette::labelTertiary, Qt::ElideRight, this));
    }
    // Keeps short names at the left edge instead of spread across the row.
    names->addStretch(1);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addLayout(names);
    // The line appears only when `errorLine` returns a value.
    if (const std::optional<QString> error = ActivityRowPresentation::errorLine(record))
        lines->addWidget(new ElidedLabel(*error, kitFont(12), Palette::labelTertiary, Qt::ElideRight, this));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    row->addWidget(new StatusDot(resultColor(record.result), false, 6, this), 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    row->addSpacing(6);
    row->addWidget(m_age, 0, Qt::AlignVCenter);
    // The age label is filled from the moment given here; `showAge` replaces the text later.
    showAge(moment);

    setCursor(Qt::PointingHandCursor);
    // The accessible name always holds the job, the arrow and the destination, even when the
    // visible line shows the destination alone.
    setAccessibleName(record.jobName + QLatin1Char(' ') + ActivityRowPresentation::routeArrow(record)
        + QLatin1Char(' ') + record.destinationName);
}

void RecentRunRow::showAge(const QDateTime& moment)
{
    m_age->setText(ActivityRowPresentation::timeText(m_record, moment));
}

QString RecentRunRow::ageText() const
{
    return m_age->text();
}

void RecentRunRow::paintEvent(QPaintEvent*)
{
    // The labels paint themselves; the row only shows that it is pressed, and the keyboard focus.
    QPainter painter(this);
    m_press->apply(painter);
    // The well colour fills the whole row only while the button is held down.
    if (isDown())
        painter.fillRect(rect(), Palette::well.resolve(this));
    m_focusRing->paint(painter, rect(), 6);
}

} // namespace mv

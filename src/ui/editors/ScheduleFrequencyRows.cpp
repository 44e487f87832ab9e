/*
 * Edits a BackupSchedule that the widget holds as its own copy. The controls are a frequency
 * choice, a time, a weekday and an interval stepper, plus two rows that only show a detail text.
 * Each edit goes through change, which applies it to the copy and emits scheduleChanged with the
 * whole schedule, so the parent listens to that one signal. showRows shows only the rows that
 * apply to the current kind.
 */
#include "ui/editors/ScheduleFrequencyRows.h"

#include "ui/editors/MinuteStepper.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/JobEditorPresentation.h"

#include <QComboBox>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mv {

namespace {

// The interval runs from 5 minutes to 1440 (one day) in steps of 5.
constexpr qint64 intervalMinimum = 5;
constexpr qint64 intervalMaximum = 1440;
constexpr qint64 intervalStep = 5;

// The time the picker shows: the stored hour and minute, or the current time when they form no time.
QTime shownTime(const BackupSchedule& schedule)
{
    // An hour or minute outside its range makes this time invalid; the check below also rejects it
    // before it is shown.
    const QTime time(int(schedule.hour), int(schedule.minute));
    if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59
        || !time.isValid())
        return QTime::currentTime();
    return time;
}

} // namespace

ScheduleFrequencyRows::ScheduleFrequencyRows(
    BackupSchedule schedule, QString manualDetail, QString onMountDetail, QWidget* parent)
    : QWidget(parent)
    , m_schedule(std::move(schedule))
    , m_manualDetail(std::move(manualDetail))
    , m_onMountDetail(std::move(onMountDetail))
    , m_frequency(new QComboBox(this))
    , m_time(new QTimeEdit(shownTime(m_schedule), this))
    , m_day(new QComboBox(this))
    , m_interval(
          new MinuteStepper(m_schedule.customMinutes, intervalMinimum, intervalMaximum, intervalStep, this))
{
    for (const ScheduleKind kind : allCases<ScheduleKind>())
        m_frequency->addItem(scheduleKindTitle(kind));
    // The combo index is cast straight to and from ScheduleKind, so allCases must list the kinds
    // in the order of their values, starting at 0.
    m_frequency->setCurrentIndex(int(m_schedule.kind));
    m_frequency->setFixedWidth(scaledLength(200));
    m_frequency->setAccessibleName(QStringLiteral("Frequency"));

    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setFixedWidth(scaledLength(100));
    m_time->setAccessibleName(QStringLiteral("Time"));

    // Weekdays are stored as 1 to 7 and shown at index weekday − 1: weekday 3 is index 2, and
    // picking index 2 stores 3.
    for (qint64 weekday = 1; weekday <= 7; ++weekday)
        m_day->addItem(BackupSchedule::weekdayName(weekday));
    // A stored weekday outside 1…7 matches no entry until one is picked.
    m_day->setCurrentIndex(
        m_schedule.weekday >= 1 && m_schedule.weekday <= 7 ? int(m_schedule.weekday - 1) : -1);
    m_day->setFixedWidth(scaledLength(130));
    m_day->setAccessibleName(QStringLiteral("Day"));

    m_timeRow = new SettingsRow(QStringLiteral("Time"), std::nullopt, m_time, this);
    m_dayRow = new SettingsRow(QStringLiteral("Day"), std::nullopt, m_day, this);
    m_intervalRow = new SettingsRow(
        QStringLiteral("Interval"), QStringLiteral("Minutes between runs."), m_interval, this);
    // Rows with no control only show their detail text.
    m_waitingRow = new SettingsRow(QStringLiteral("Waiting"), m_onMountDetail, nullptr, this);
    m_manualRow = new SettingsRow(QStringLiteral("Manual"), m_manualDetail, nullptr, this);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The frequency row is always shown; showRows toggles only the rows after it.
    rows->addWidget(new SettingsRow(QStringLiteral("Frequency"), std::nullopt, m_frequency, this));
    for (SettingsRow* row : { m_timeRow, m_dayRow, m_intervalRow, m_waitingRow, m_manualRow })
        rows->addWidget(row);
    showRows();

    // activated fires only on a person's choice, so setCurrentIndex in the constructor emits no
    // change.
    connect(m_frequency, &QComboBox::activated, this, [this](int index) {
        change([index](BackupSchedule& schedule) { schedule.kind = static_cast<ScheduleKind>(index); });
        // Runs after change has stored the new kind, so the rows follow it.
        showRows();
    });
    connect(m_time, &QTimeEdit::timeChanged, this, [this](QTime time) {
        // Only hour and minute are stored, so a time change that leaves both as stored emits
        // nothing.
        if (time.hour() == m_schedule.hour && time.minute() == m_schedule.minute)
            return;
        change([time](BackupSchedule& schedule) {
            schedule.hour = time.hour();
            schedule.minute = time.minute();
        });
    });
    connect(m_day, &QComboBox::activated, this,
        [this](int index) { change([index](BackupSchedule& schedule) { schedule.weekday = index + 1; }); });
    connect(m_interval, &MinuteStepper::valueChanged, this, [this](qint64 minutes) {
        change([minutes](BackupSchedule& schedule) { schedule.customMinutes = minutes; });
    });
}

void ScheduleFrequencyRows::change(const std::function<void(BackupSchedule&)>& edit)
{
    // The edit is applied before the signal, so listeners get the new values.
    edit(m_schedule);
    Q_EMIT scheduleChanged(m_schedule);
}

void ScheduleFrequencyRows::showRows()
{
    const ScheduleKind kind = m_schedule.kind;
    // Daily and weekly both show the time; weekly also shows the day.
    m_timeRow->setVisible(kind == ScheduleKind::daily || kind == ScheduleKind::weekly);
    m_dayRow->setVisible(kind == ScheduleKind::weekly);
    m_intervalRow->setVisible(kind == ScheduleKind::custom);
    m_waitingRow->setVisible(kind == ScheduleKind::onMount);
    m_manualRow->setVisible(kind == ScheduleKind::manual);
}

} // namespace mv

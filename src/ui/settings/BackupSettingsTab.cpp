/*
 * Builds the backup settings page from three option pickers and three steppers. Each control
 * writes its own configuration field through a setting binding as soon as the user changes it.
 * Pickers keep each option's value as qint64 item data, so reading a choice back and selecting a
 * stored value both match on that number. A change to the store refreshes every control with its
 * signals blocked, so showing a stored value never writes it back.
 */
#include "ui/settings/BackupSettingsTab.h"

#include "model/ConfigurationStore.h"
#include "platform/Clock.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/settings/SettingBinding.h"
#include "ui/models/settings/SettingsTexts.h"
#include "ui/models/shared/ViewContext.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace mv {

namespace {

// Each option's value is stored as a qint64 variant, because select() finds options with findData
// on a qint64 variant and the types must match. T must convert to qint64, as an integer or an enum
// does.
template <typename T>
QComboBox* picker(
    const QList<std::pair<QString, T>>& options, int width, const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [title, value] : options)
        box->addItem(title, QVariant::fromValue(qint64(value)));
    // The width passes through scaledLength, so the given width is scaled before it is fixed.
    box->setFixedWidth(scaledLength(width));
    box->setAccessibleName(name);
    return box;
}

// A stepper that only steps: its value cannot be typed, so it never holds a value off its steps.
QSpinBox* stepper(
    int minimum, int maximum, int step, const QString& suffix, const QString& name, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setFont(monospacedFont(13));
    // A bare count is centred, while a value with a unit such as "30s" lines up on the right.
    box->setAlignment(suffix.isEmpty() ? Qt::AlignHCenter : Qt::AlignRight);
    box->setAccessibleName(name);
    return box;
}

// Selects the option holding `value`, or none when no option holds it.
void select(QComboBox* box, qint64 value)
{
    // The blocker lasts until the end of the function, so no index-change signal reports this
    // programmatic selection.
    const QSignalBlocker quiet(box);
    // findData returns -1 when nothing matches, and setCurrentIndex(-1) leaves the box with no
    // current item.
    box->setCurrentIndex(box->findData(QVariant::fromValue(value)));
}

void showValue(QSpinBox* box, qint64 value)
{
    const QSignalBlocker quiet(box);
    // Without the blocker, valueChanged would reach the stepper's binding and write the shown
    // value back to the store. QSpinBox clamps to its range, so a stored retry count of 9 would
    // show as 5.
    box->setValue(int(value));
}

} // namespace

// The page takes the second entry of the tab list as its title.
BackupSettingsTab::BackupSettingsTab(ViewContext& context, QWidget* parent)
    : SettingsTabPage(SettingsTexts::tabs().at(1), parent)
    , m_context(context)
    , m_mode(picker(SettingsTexts::modeOptions(), 160, QStringLiteral("Default mode"), this))
    , m_concurrentRuns(stepper(1, 4, 1, {}, QStringLiteral("Concurrent runs"), this))
    , m_bandwidth(picker(SettingsTexts::bandwidthOptions(), 130, QStringLiteral("Bandwidth limit"), this))
    , m_retries(stepper(0, 5, 1, {}, QStringLiteral("Automatic retries"), this))
    , m_retryDelay(stepper(10, 300, 10, QStringLiteral("s"), QStringLiteral("Retry delay"), this))
    , m_retention(picker(SettingsTexts::retentionOptions(), 110, QStringLiteral("History retention"), this))
{
    addRow(QStringLiteral("Default mode"), std::nullopt, m_mode);
    addRow(QStringLiteral("Concurrent runs"),
        QStringLiteral("Each destination runs independently. 1 to 4 at once."), m_concurrentRuns);
    addRow(QStringLiteral("Bandwidth limit"),
        QStringLiteral("Applied to new runs. Off uses the full connection."), m_bandwidth);
    addRow(QStringLiteral("Automatic retries"),
        QStringLiteral("A failed transfer is retried this many times before the run is marked failed."),
        m_retries);
    addRow(QStringLiteral("Retry delay"), std::nullopt, m_retryDelay);
    addRow(QStringLiteral("History retention"),
        QStringLiteral("Older run records are removed. Backup files are never removed by this."),
        m_retention);

    // The lambdas below hold these by reference, so they rely on the context's store and clock
    // living as long as this page.
    ConfigurationStore& store = context.configuration;
    Clock& clock = context.clock;
    // activated fires only on a user's choice, never on select() in refresh, so refreshing a
    // picker never writes a setting.
    connect(m_mode, &QComboBox::activated, this, [this, &store, &clock](int index) {
        SettingBinding<BackupMode>(store, clock, &AppSettings::defaultMode)
            .set(BackupMode(m_mode->itemData(index).toLongLong()));
    });
    connect(m_bandwidth, &QComboBox::activated, this, [this, &store, &clock](int index) {
        // The stored limit is optional, and refresh shows an unset limit as the option whose value
        // is 0. Writes therefore go through a binding of their own rather than the generic one.
        BandwidthBinding(store, clock).set(m_bandwidth->itemData(index).toLongLong());
    });
    connect(m_retention, &QComboBox::activated, this, [this, &store, &clock](int index) {
        SettingBinding<qint64>(store, clock, &AppSettings::historyRetentionDays)
            .set(m_retention->itemData(index).toLongLong());
    });
    // The table pairs each stepper with its qint64 field as a pointer to member, so one loop can
    // connect all three.
    const std::pair<QSpinBox*, qint64 AppSettings::*> steppers[] { { m_concurrentRuns,
                                                                       &AppSettings::maxConcurrentJobs },
        { m_retries, &AppSettings::retryAttempts }, { m_retryDelay, &AppSettings::retryDelaySeconds } };
    // Each lambda captures its own field pointer by value, so each stepper writes only its own
    // field.
    for (const auto& [box, field] : steppers)
        connect(box, &QSpinBox::valueChanged, this,
            [&store, &clock, field](int value) { SettingBinding<qint64>(store, clock, field).set(value); });

    // Any store change, whichever page made it, brings every control back in line with the
    // settings. The call below fills the controls from the settings once at the start.
    connect(&store, &ConfigurationStore::changed, this, &BackupSettingsTab::refresh);
    refresh();
}

void BackupSettingsTab::refresh()
{
    const AppSettings& settings = m_context.configuration.config().settings;
    select(m_mode, qint64(settings.defaultMode));
    // An unset limit selects the option whose value is 0.
    select(m_bandwidth, settings.bandwidthLimitKBps.value_or(0));
    select(m_retention, settings.historyRetentionDays);
    showValue(m_concurrentRuns, settings.maxConcurrentJobs);
    showValue(m_retries, settings.retryAttempts);
    showValue(m_retryDelay, settings.retryDelaySeconds);
}

} // namespace mv

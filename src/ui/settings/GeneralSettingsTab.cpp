/*
 * Builds the general settings page from four switches and a three-segment appearance picker,
 * followed by a version line and a note. Three switches write boolean settings directly through
 * boundSwitch. The launch-at-login switch and the appearance segments send requests to the program
 * rather than writing a setting. refresh reads the settings and the program's login-item and
 * shortcut state again. It runs on store changes and on the two request signals, and it sets
 * switches with their signals blocked so that showing a state never writes or requests it again.
 */
#include "ui/settings/GeneralSettingsTab.h"

#include "model/ConfigurationStore.h"
#include "platform/Clock.h"
#include "ui/kit/SegmentButton.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/settings/SettingBinding.h"
#include "ui/models/settings/SettingsTexts.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

namespace {

// Connects the switch's toggled signal to a binding that writes `field`. Because parent is the
// connection's context object, the connection ends when the parent is destroyed. The context is
// captured by reference.
ToggleSwitch* boundSwitch(
    ViewContext& context, const QString& name, bool AppSettings::*field, QWidget* parent)
{
    // Each switch starts off; refresh sets its real state.
    auto* toggle = new ToggleSwitch(ToggleSwitch::Kind::outlined, false, name, parent);
    QObject::connect(toggle, &QAbstractButton::toggled, parent, [&context, field](bool on) {
        SettingBinding<bool>(context.configuration, context.clock, field).set(on);
    });
    return toggle;
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(ViewContext& context, QWidget* parent)
    : SettingsTabPage(SettingsTexts::tabs().at(0), parent)
    , m_context(context)
    , m_launchAtLogin(
          new ToggleSwitch(ToggleSwitch::Kind::outlined, false, QStringLiteral("Launch at login"), this))
    , m_menuBarIcon(
          boundSwitch(context, QStringLiteral("Show tray icon"), &AppSettings::showMenuBarIcon, this))
    , m_dashboardAtLogin(boundSwitch(
          context, QStringLiteral("Open dashboard at login"), &AppSettings::openDashboardAtLogin, this))
    , m_globalShortcut(
          boundSwitch(context, QStringLiteral("Global shortcut"), &AppSettings::globalShortcutEnabled, this))
{
    connect(m_launchAtLogin, &QAbstractButton::toggled, this,
        [this](bool on) { m_context.requests.setLaunchAtLogin(on); });

    auto* appearance = new QWidget(this);
    appearance->setFixedWidth(scaledLength(190));
    auto* segments = new QHBoxLayout(appearance);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A QButtonGroup is exclusive by default, so checking one segment unchecks the others. refresh
    // relies on this when it checks only one segment.
    auto* group = new QButtonGroup(appearance);
    const QList<std::pair<QString, AppearancePreference>> choices { { QStringLiteral("System"),
                                                                        AppearancePreference::system },
        { QStringLiteral("Light"), AppearancePreference::light },
        { QStringLiteral("Dark"), AppearancePreference::dark } };
    // refresh picks a segment with m_appearance.at(int(settings.appearance)), so this order must
    // follow the enum's values.
    for (const auto& [title, preference] : choices) {
        auto* segment = new SegmentButton(title, appearance);
        group->addButton(segment);
        segments->addWidget(segment, 1);
        m_appearance.append(segment);
        // The segment listens to clicked rather than toggled, so refresh checking a segment sends
        // no appearance request.
        connect(segment, &QAbstractButton::clicked, this,
            [this, preference] { m_context.requests.setAppearance(preference); });
    }

    // The row is kept so that refresh can set its detail text, which starts empty.
    m_launchAtLoginRow = addRow(QStringLiteral("Launch at login"), QString(), m_launchAtLogin);
    addRow(QStringLiteral("Show tray icon"),
        QStringLiteral("When hidden, Marrowvale shows a taskbar icon so you can still open it."),
        m_menuBarIcon);
    addRow(QStringLiteral("Open dashboard at login"),
        QStringLiteral("The tray panel is the normal way to use Marrowvale."), m_dashboardAtLogin);
    addRow(QStringLiteral("Appearance"), SettingsTexts::appearanceDetail(), appearance);
    // The row is kept for its detail text, which shows the shortcut's problem, if any.
    m_globalShortcutRow = addRow(QStringLiteral("Global shortcut"), QString(), m_globalShortcut);
    // Tab follows the rows from top to bottom, though the switches were made before the segments.
    setTabOrder(m_appearance.last(), m_globalShortcut);

    auto* about = new QWidget(this);
    auto* lines = new QVBoxLayout(about);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addWidget(new TextLabel(SettingsTexts::versionLine(QCoreApplication::applicationVersion()),
        kitFont(13, QFont::Medium), Palette::labelSecondary, about));
    auto* note
        = new TextLabel(QStringLiteral("Backups run while the app is running and the computer is awake. "
                                       "Nothing runs while the computer is asleep or off."),
            kitFont(12), Palette::labelTertiary, about);
    note->setWordWrap(true);
    lines->addWidget(note);
    addBelow(about);

    // The page refreshes when the settings change, when the shortcut's problem changes, and when
    // the login item's registration changes.
    connect(&context.configuration, &ConfigurationStore::changed, this, &GeneralSettingsTab::refresh);
    connect(&context.requests, &ProgramRequests::shortcutProblemChanged, this, &GeneralSettingsTab::refresh);
    connect(&context.requests, &ProgramRequests::loginItemChanged, this, &GeneralSettingsTab::refresh);
    refresh();
    // An entry removed or added behind the program's back is told beside the switch.
    QCoro::Task<> started = context.requests.readLoginItemAgain();
}

// Reads the state from the store and from the program's requests every time and keeps none of it
// itself.
void GeneralSettingsTab::refresh()
{
    const AppSettings& settings = m_context.configuration.config().settings;
    const std::pair<ToggleSwitch*, bool> switches[] { { m_launchAtLogin, settings.launchAtLogin },
        { m_menuBarIcon, settings.showMenuBarIcon }, { m_dashboardAtLogin, settings.openDashboardAtLogin },
        { m_globalShortcut, settings.globalShortcutEnabled } };
    for (const auto& [toggle, on] : switches) {
        // While blocked, setChecked sends no toggled signal, so neither a binding write nor a
        // launch-at-login request follows.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    // Indexes by the enum's value, for example 0 for the first segment, System. The exclusive
    // group then unchecks the other segments.
    m_appearance.at(int(settings.appearance))->setChecked(true);
    // The detail combines the stored flag with whether the login item is really registered, so a
    // mismatch between the two can be told beside the switch.
    m_launchAtLoginRow->detailLabel()->setText(
        SettingsTexts::launchAtLoginDetail(settings.launchAtLogin, m_context.requests.loginItemRegistered()));
    m_globalShortcutRow->detailLabel()->setText(
        SettingsTexts::globalShortcutDetail(m_context.requests.shortcutProblem()));
}

} // namespace mv

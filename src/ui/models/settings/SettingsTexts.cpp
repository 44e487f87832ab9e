/*
 * Holds the fixed texts and picker options of the settings page: the tab list, the detail
 * sentences of single rows built from a few inputs, and the title and value pairs the pickers
 * offer. Every function builds its result fresh from literals and its arguments and keeps no
 * state, so views and tests can call them in any order.
 */
#include "ui/models/settings/SettingsTexts.h"

#include "ui/models/shared/EnumerationPresentation.h"

namespace mv::SettingsTexts {

QList<SettingsTab> tabs()
{
    // Each entry holds label, symbol, tag, title and subtitle, in that order; the third field, the
    // tag, is the value initialTab() answers with, such as "general".
    return {
        { QStringLiteral("General"), QStringLiteral("gearshape"), QStringLiteral("general"),
            QStringLiteral("General"), QStringLiteral("How Marrowvale starts and where it lives.") },
        { QStringLiteral("Backup"), QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("backup"),
            QStringLiteral("Backup"),
            QStringLiteral("Defaults apply to new jobs. Each destination can override the mode.") },
        { QStringLiteral("Alerts"), QStringLiteral("bell"), QStringLiteral("alerts"),
            QStringLiteral("Notifications"),
            QStringLiteral("The system's own notifications. Routine short copies stay quiet.") },
        { QStringLiteral("Google"), QStringLiteral("cloud"), QStringLiteral("google"),
            QStringLiteral("Google Drive"),
            QStringLiteral(
                "Direct Google Drive API. Marrowvale can only see folders and files it creates.") },
        { QStringLiteral("Advanced"), QStringLiteral("wrench.and.screwdriver"), QStringLiteral("advanced"),
            QStringLiteral("Advanced"),
            QStringLiteral("Marrowvale uses rsync 3 with explicit arguments, never a shell string.") },
    };
}

QString initialTab()
{
    // A set variable wins even when its value names no tab in tabs().
    if (qEnvironmentVariableIsSet("MARROWVALE_DEBUG_SETTINGS_TAB"))
        return qEnvironmentVariable("MARROWVALE_DEBUG_SETTINGS_TAB");
    return QStringLiteral("general");
}

QString launchAtLoginDetail(bool switchedOn, bool registered)
{
    const QString does = QStringLiteral("Runs the tray program when you sign in.");
    // Only a mismatch adds a sentence: for example, switchedOn false and registered true add the
    // "still there" sentence, and the reverse adds the "missing" one.
    if (switchedOn == registered)
        return does;
    return does
        + (registered ? QStringLiteral(" Its autostart entry is still there, so the system still starts it.")
                      : QStringLiteral(" Its autostart entry is missing, so the system does not start it."));
}

QString appearanceDetail()
{
    return QStringLiteral(
        "Both appearances are designed separately. System follows the system's own light or dark setting.");
}

QString globalShortcutDetail(const std::optional<QString>& problem)
{
    // The problem text is appended as given, after the fixed sentence and its trailing space.
    if (!problem)
        return QStringLiteral("Ctrl+Alt+Super+B opens the panel from any app. Works on X11 desktops.");
    return QStringLiteral("Ctrl+Alt+Super+B does not work in this session. ") + *problem;
}

QString versionLine(const QString& applicationVersion)
{
    // Only an empty version string falls back to "1.0".
    return QStringLiteral("Marrowvale ")
        + (applicationVersion.isEmpty() ? QStringLiteral("1.0") : applicationVersion);
}

QString googleClientDetail(bool isConfigured, const QString& clientID)
{
    if (!isConfigured)
        return QStringLiteral(
            "Not configured. Add ~/Documents/Marrowvale/google-oauth-client.json or import the JSON.");
    // right(24) returns the whole string when it is shorter, so a 10-character identifier shows in
    // full after the ellipsis.
    return QStringLiteral("Configured · …") + clientID.right(24);
}

QString rsyncPathText(const std::optional<QString>& executable)
{
    // The path is shown exactly as resolved.
    return executable.value_or(QStringLiteral("Not found. Install rsync with your package manager."));
}

QList<std::pair<QString, BackupMode>> modeOptions()
{
    QList<std::pair<QString, BackupMode>> options;
    // Options follow allCases() order, and modeTitle() names them, so incremental appears as
    // "Incremental copy".
    for (const BackupMode mode : allCases<BackupMode>())
        options.append({ modeTitle(mode), mode });
    return options;
}

QList<std::pair<QString, qint64>> bandwidthOptions()
{
    // Each stored value is 1024 per MB/s of its label, so 5 MB/s stores 5120, and "Off" stores 0.
    return { { QStringLiteral("Off"), 0 }, { QStringLiteral("1 MB/s"), 1024 },
        { QStringLiteral("5 MB/s"), 5120 }, { QStringLiteral("10 MB/s"), 10240 },
        { QStringLiteral("25 MB/s"), 25600 } };
}

QList<std::pair<QString, qint64>> retentionOptions()
{
    // Values are the labels' spans in days, so "1 year" stores 365.
    return { { QStringLiteral("30 days"), 30 }, { QStringLiteral("90 days"), 90 },
        { QStringLiteral("180 days"), 180 }, { QStringLiteral("1 year"), 365 } };
}

} // namespace mv::SettingsTexts

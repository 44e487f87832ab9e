/*
 * Maps the destination editor's state to its fixed English texts and builds the mode and retry
 * picker lists; each function gets the state it depends on as arguments and keeps none of its own.
 */
#include "ui/models/editors/DestinationEditorTexts.h"

#include "ui/models/shared/EnumerationPresentation.h"

namespace mv::DestinationEditorTexts {

QString kindHelp(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::local:
        return QStringLiteral("Local or external drive");
    case DestinationKind::network:
        return QStringLiteral("Mounted network share");
    case DestinationKind::ssh:
        return QStringLiteral("SSH server");
    case DestinationKind::googleDrive:
        return QStringLiteral("Google Drive");
    }
    // Reached only for a value outside the enumerators, giving an empty line.
    return {};
}

QString folderLabel(DestinationKind kind)
{
    return kind == DestinationKind::network ? QStringLiteral("Mounted share folder")
                                            : QStringLiteral("Destination folder");
}

QString headerTitle(bool isNew)
{
    return isNew ? QStringLiteral("Add Destination") : QStringLiteral("Edit Destination");
}

QString headerSubtitle(const QString& name)
{
    // The question stands in only while the name is empty; a name of blanks is shown as is.
    return name.isEmpty() ? QStringLiteral("Where should the copies live?") : name;
}

QString portText(qint64 port)
{
    // QString::number ignores the locale, so no group separators appear.
    return QString::number(port);
}

QString footerHint(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::ssh:
        return QStringLiteral("Host key checking is always on. Save after a successful test.");
    case DestinationKind::googleDrive:
        // Drive has no volume to mount: what it needs is set up in the settings' Google tab.
        return QStringLiteral(
            "The Google account and its OAuth client are set up in Settings \u2192 Google.");
    case DestinationKind::local:
    case DestinationKind::network:
        break;
    }
    // Local and network fall out of the switch to the mounted-volume hint.
    return QStringLiteral("The folder must be on a mounted volume.");
}

QString checkingHint()
{
    return QStringLiteral("Checking the destination\u2026");
}

QString followScheduleDetail(const BackupSchedule& jobSchedule)
{
    return QStringLiteral("This destination runs on the job schedule (") + jobSchedule.summary()
        + QStringLiteral("). Turn this off to set one here.");
}

QList<PickerEntry<BackupMode>> modeEntries(BackupMode defaultMode)
{
    QList<PickerEntry<BackupMode>> entries {
        { QStringLiteral("Use job mode (") + modeLabel(defaultMode) + u')', std::nullopt },
    };
    // One entry per mode, in allCases order.
    for (const BackupMode mode : allCases<BackupMode>())
        entries.append({ modeTitle(mode), mode });
    return entries;
}

QList<PickerEntry<qint64>> retryEntries(qint64 defaultAttempts)
{
    QList<PickerEntry<qint64>> entries {
        { QStringLiteral("Use default (") + QString::number(defaultAttempts) + u')', std::nullopt },
        { QStringLiteral("No retries"), 0 },
    };
    // Adds 1 through 5, so the list always has seven entries.
    for (qint64 count = 1; count <= 5; ++count)
        entries.append({ QString::number(count), count });
    return entries;
}

} // namespace mv::DestinationEditorTexts

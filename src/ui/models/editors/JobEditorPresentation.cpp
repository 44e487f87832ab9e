/*
 * Supplies the job sheet's fixed texts and choices, mapping modes, exclusions, schedule kinds,
 * bandwidth limits and the source's measurement to what is shown.
 */
#include "ui/models/editors/JobEditorPresentation.h"

#include "model/Format.h"

namespace mv {

QString modeDescription(BackupMode mode)
{
    switch (mode) {
    case BackupMode::incremental:
        return QStringLiteral("Copies new and changed files. Nothing at the destination is ever deleted.");
    case BackupMode::mirror:
        return QStringLiteral(
            "Makes the destination match the source. Extra files at the destination are deleted.");
    case BackupMode::versioned:
        // What happens to old snapshots differs by where they are kept.
        return QStringLiteral(
            "Keeps dated snapshots so earlier versions can be restored. On a drive or share, "
            "snapshots beyond the retention count are removed; on an SSH server, none is.");
    }
    // Reached only for a value outside the enumerators, giving an empty description.
    return {};
}

QString exclusionTitle(BuiltInExclusion exclusion)
{
    switch (exclusion) {
    case BuiltInExclusion::finderMetadata:
        return QStringLiteral("File manager metadata (.DS_Store)");
    case BuiltInExclusion::git:
        return QStringLiteral("Git repositories (.git)");
    case BuiltInExclusion::nodeModules:
        return QStringLiteral("node_modules");
    case BuiltInExclusion::temporaryFiles:
        return QStringLiteral("Temporary files (*.tmp)");
    case BuiltInExclusion::trash:
        return QStringLiteral("Trash");
    case BuiltInExclusion::caches:
        return QStringLiteral("Caches (.cache)");
    }
    // Reached only for a value outside the enumerators, giving an empty title.
    return {};
}

qint64 exclusionCount(const TransferOptions& options)
{
    // The built-in count is cast to qint64 first, so the sum is computed as qint64.
    return qint64(options.builtInExclusions.size()) + options.customExclusions.size();
}

const QList<BandwidthChoice>& bandwidthChoices()
{
    // Built once on first use; values are KB/s, with 1 MB taken as 1024 KB, so "5 MB/s" is 5120.
    static const QList<BandwidthChoice> choices {
        { QStringLiteral("Off"), 0 },
        { QStringLiteral("1 MB/s"), 1024 },
        { QStringLiteral("5 MB/s"), 5120 },
        { QStringLiteral("10 MB/s"), 10240 },
    };
    return choices;
}

std::optional<int> bandwidthChoiceIndex(std::optional<qint64> limit)
{
    const QList<BandwidthChoice>& choices = bandwidthChoices();
    for (int i = 0; i < choices.size(); ++i) {
        // No limit compares as 0 and selects "Off" at index 0; a limit outside the list, such as
        // 2048, gives none.
        if (choices[i].kiloBytesPerSecond == limit.value_or(0))
            return i;
    }
    return std::nullopt;
}

QString scheduleKindTitle(ScheduleKind kind)
{
    switch (kind) {
    case ScheduleKind::manual:
        return QStringLiteral("Manual only");
    case ScheduleKind::everyFifteenMinutes:
        return QStringLiteral("Every 15 minutes");
    case ScheduleKind::hourly:
        return QStringLiteral("Every hour");
    case ScheduleKind::daily:
        return QStringLiteral("Daily");
    case ScheduleKind::weekly:
        return QStringLiteral("Weekly");
    case ScheduleKind::custom:
        return QStringLiteral("Custom interval");
    case ScheduleKind::onMount:
        return QStringLiteral("When destination is available");
    }
    // Reached only for a value outside the enumerators, giving an empty title.
    return {};
}

QString sourceSizeLine(bool loading, std::optional<qint64> size, bool external)
{
    // Loading wins over any size already known.
    if (loading)
        return QStringLiteral("Measuring\u2026");
    const QString measured = size ? Format::bytes(*size) : QStringLiteral("Size not available");
    // A measured external source reads like "12 GB · external volume"; with no size it reads "Size
    // not available".
    return external ? measured + QStringLiteral(" \u00B7 external volume") : measured;
}

} // namespace mv

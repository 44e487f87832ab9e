/*
 * Derives the job card's texts, symbols and tints from a job, its status and the active runs. The
 * collapsed destination count limits both the listed destinations and the "+N more" text, so the
 * two always agree.
 */
#include "ui/models/panel/JobCardPresentation.h"

#include "model/Format.h"

#include <algorithm>

namespace mv::JobCardPresentation {

QList<BackupDestination> visibleDestinations(const BackupJob& job, bool showAllDestinations)
{
    // Five destinations while collapsed list the first two, and moreDestinationsText() gives "+3
    // more".
    if (showAllDestinations || job.destinations.size() <= collapsedDestinationCount)
        return job.destinations;
    return job.destinations.first(collapsedDestinationCount);
}

std::optional<QString> moreDestinationsText(const BackupJob& job, bool showAllDestinations)
{
    if (showAllDestinations || job.destinations.size() <= collapsedDestinationCount)
        return std::nullopt;
    return QStringLiteral("+%1 more").arg(job.destinations.size() - collapsedDestinationCount);
}

bool isBusy(const BackupJob& job, const QList<ActiveRun>& runs)
{
    for (const BackupDestination& destination : job.destinations) {
        const RunKey key { job.id, destination.id };
        const auto run = std::find_if(
            runs.begin(), runs.end(), [&](const ActiveRun& entry) { return entry.key == key; });
        // Relies on RunPhase order: only phases ordered before waiting count as busy. find_if
        // stops at the first entry for the key.
        if (run != runs.end() && run->progress.phase < RunPhase::waiting)
            return true;
    }
    return false;
}

QString lastRunText(const BackupJob& job, const QDateTime& now)
{
    const std::optional<QDateTime> last = job.lastActivity();
    if (!last)
        return QStringLiteral("Never run");
    return QStringLiteral("Last run ") + Format::age(last, now);
}

PaletteRole folderTint(StatusKind status)
{
    if (status == StatusKind::failed || status == StatusKind::needsReview)
        return PaletteRole::danger;
    if (status == StatusKind::offline)
        return PaletteRole::offline;
    return PaletteRole::accent;
}

QString folderSymbol(const BackupJob& job)
{
    // Any known volume identity picks the drive symbol, whether or not the volume is external.
    return job.source.volumeIdentity ? QStringLiteral("externaldrive.fill") : QStringLiteral("folder.fill");
}

QString runTitle(bool busy)
{
    return busy ? QStringLiteral("Running") : QStringLiteral("Run Now");
}

std::optional<QString> runSymbol(bool busy)
{
    if (busy)
        return std::nullopt;
    return QStringLiteral("play.fill");
}

QString runHelp(const BackupJob& job)
{
    return QStringLiteral("Back up ") + job.name + QStringLiteral(" to all of its destinations");
}

QString accessibleName(const BackupJob& job, const DestinationDisplayStatus& status)
{
    return job.name + QStringLiteral(" backup, ") + status.text();
}

QString toggleTitle(const BackupJob& job)
{
    return job.isEnabled ? QStringLiteral("Disable") : QStringLiteral("Enable");
}

} // namespace mv::JobCardPresentation

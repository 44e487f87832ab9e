/*
 * Builds the dashboard's short texts: the sidebar's status line and colour, the last-backup line,
 * and each section's header subtitle, drawn from the configuration, the history stats and the
 * status board. Pieces are joined with a spaced middle dot.
 */
#include "ui/models/dashboard/DashboardTexts.h"

#include "model/ConfigurationStore.h"
#include "model/Format.h"
#include "ui/models/shared/EnumerationPresentation.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

namespace mv {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

SidebarStatus sidebarStatus(const AggregateStatus& status)
{
    using Kind = AggregateStatus::Kind;
    switch (status.kind) {
    case Kind::running:
        // Only the running state puts progress in its text and true as the third value. The
        // percent is shown only when progress is known.
        return { status.progress ? QStringLiteral("Backing up ") + Format::percent(*status.progress)
                                 : QStringLiteral("Backing up"),
            PaletteRole::accent, true };
    case Kind::paused:
        return { QStringLiteral("Paused"), PaletteRole::warning, false };
    case Kind::empty:
        return { QStringLiteral("No jobs"), PaletteRole::idle, false };
    case Kind::ready:
        return { QStringLiteral("Ready"), PaletteRole::idle, false };
    case Kind::idle:
        return { QStringLiteral("Up to date"), PaletteRole::success, false };
    case Kind::waiting:
        return { QStringLiteral("Waiting"), PaletteRole::warning, false };
    case Kind::failed:
        return { QStringLiteral("Needs attention"), PaletteRole::danger, false };
    case Kind::offline:
        return { QStringLiteral("Destination offline"), PaletteRole::offline, false };
    case Kind::disabled:
        return { QStringLiteral("All jobs off"), PaletteRole::idle, false };
    }
    // This is reached only for a kind outside the enum's cases, giving an empty status.
    return {};
}

QString lastBackupLine(const std::optional<QDateTime>& lastSuccess, const QDateTime& now)
{
    // With no successful backup there is no age to show, so a fixed line replaces it.
    if (!lastSuccess)
        return QStringLiteral("No successful backup yet");
    return QStringLiteral("Last backup ") + Format::age(lastSuccess, now);
}

QString overviewSubtitle(int activeJobs, int totalJobs, int destinations)
{
    // Three pieces in fixed order: active jobs, the total as a bare number, then destinations. The
    // first and last use Format::counted with a singular and a plural word.
    return Format::counted(activeJobs, QStringLiteral("active job"), QStringLiteral("active jobs"))
        + separator + QString::number(totalJobs) + QStringLiteral(" total") + separator
        + Format::counted(destinations, QStringLiteral("destination"), QStringLiteral("destinations"));
}

QString settingsSubtitle(bool iconShown, bool trayPresent)
{
    // A missing tray is checked first, so the icon setting is read only when a tray exists.
    if (!trayPresent)
        return QStringLiteral("This desktop has no tray: the dashboard is Marrowvale's window");
    return iconShown ? QStringLiteral("Marrowvale lives in the tray")
                     : QStringLiteral("Marrowvale is showing in the taskbar");
}

QString headerSubtitle(DashboardSection section, const ViewContext& context, bool trayPresent)
{
    const AppConfiguration& config = context.configuration.config();
    const HistoryStats& stats = context.history.stats();
    switch (section) {
    case DashboardSection::overview: {
        const StatusBoard::Summary& summary = context.status.summary();
        // The active and destination counts come from the status board's summary, and the total
        // from the configured job list.
        return overviewSubtitle(summary.enabledJobCount, int(config.jobs.size()), summary.destinationCount);
    }
    case DashboardSection::jobs:
        return QStringLiteral("Each destination has its own schedule, status and retry policy.");
    case DashboardSection::destinations:
        return QStringLiteral("Every place your files are copied to.");
    case DashboardSection::activity:
        // The run count and total bytes both come from the history's stats.
        return Format::counted(
                   stats.totalRuns, QStringLiteral("recorded run"), QStringLiteral("recorded runs"))
            + separator + Format::bytes(stats.totalBytes) + QStringLiteral(" transferred");
    case DashboardSection::restore:
        return QStringLiteral("Copy files back from any existing backup. Nothing is overwritten silently.");
    case DashboardSection::support:
        return QStringLiteral("Setup help, diagnostics and fixes for common problems.");
    case DashboardSection::settings:
        return settingsSubtitle(config.settings.showMenuBarIcon, trayPresent);
    }
    return {};
}

QString jobSummary(const BackupJob& job)
{
    // Counts the job's destinations and adds its mode's label after a middle dot.
    return Format::counted(
               job.destinations.size(), QStringLiteral("destination"), QStringLiteral("destinations"))
        + separator + modeLabel(job.mode);
}

} // namespace mv

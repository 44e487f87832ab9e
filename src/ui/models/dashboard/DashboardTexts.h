#pragma once

#include "model/AggregateStatus.h"
#include "model/BackupJob.h"
#include "model/PaletteRole.h"
#include "ui/models/dashboard/DashboardSection.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace mv {

struct ViewContext;

// The sidebar footer's first line: the overall status in a word or two, and its dot.
struct SidebarStatus {
    QString text;
    PaletteRole color = PaletteRole::idle;
    bool pulsing = false;

    bool operator==(const SidebarStatus&) const = default;
};
SidebarStatus sidebarStatus(const AggregateStatus& status);
// The footer's second line: "No successful backup yet", or "Last backup " and how long ago.
QString lastBackupLine(const std::optional<QDateTime>& lastSuccess, const QDateTime& now);

// "1 active job · 2 total · 3 destinations".
QString overviewSubtitle(int activeJobs, int totalJobs, int destinations);
// Where the program is found, under the Settings title: the tray, the taskbar while the icon is hidden, or
// the dashboard itself on a desktop without a tray.
QString settingsSubtitle(bool iconShown, bool trayPresent);
// The line under the content header's title for `section`; `trayPresent` says whether the desktop has a tray,
// which only the settings' line tells.
QString headerSubtitle(DashboardSection section, const ViewContext& context, bool trayPresent);

// A job row's second line: "1 destination · Mirror", "0 destinations · Incremental".
QString jobSummary(const BackupJob& job);

} // namespace mv

/*
 * Derives warning counts, row colours and day groups of runs for the dashboard sections from job
 * statuses and run records.
 */
#include "ui/models/dashboard/SectionDerivations.h"

#include "ui/models/shared/StatusBoard.h"

#include <algorithm>
#include <map>

namespace mv {

bool countsAsWarning(StatusKind kind)
{
    return kind == StatusKind::failed || kind == StatusKind::needsReview || kind == StatusKind::offline;
}

int warningCount(const QList<BackupJob>& jobs, const StatusBoard& status)
{
    // Counts jobs, not destinations: each job counts once, judged by the kind of status the board
    // reports for its id.
    return int(std::count_if(jobs.begin(), jobs.end(),
        [&](const BackupJob& job) { return countsAsWarning(status.jobStatus(job.id).kind); }));
}

PaletteRole jobTint(bool isEnabled, StatusKind kind)
{
    if (!isEnabled)
        return PaletteRole::idle;
    switch (kind) {
    case StatusKind::failed:
    case StatusKind::needsReview:
        return PaletteRole::danger;
    case StatusKind::offline:
        return PaletteRole::offline;
    case StatusKind::paused:
    case StatusKind::waiting:
        return PaletteRole::warning;
    default:
        return PaletteRole::accent;
    }
}

std::vector<DayGroup> groupedDays(const std::vector<BackupRunRecord>& records, const QTimeZone& zone)
{
    // std::greater orders the map newest day first; within a day, push_back keeps the records in
    // their input order.
    std::map<QDateTime, std::vector<BackupRunRecord>, std::greater<>> byDay;
    for (const BackupRunRecord& record : records) {
        // Converting to `zone` before taking the date moves a run that started at 23:30 UTC onto
        // the next day in a zone two hours ahead.
        const QDateTime day = record.startedAt.toTimeZone(zone).date().startOfDay(zone);
        byDay[day].push_back(record);
    }
    std::vector<DayGroup> groups;
    for (auto& [day, dayRecords] : byDay)
        groups.push_back({ day, std::move(dayRecords) });
    return groups;
}

} // namespace mv

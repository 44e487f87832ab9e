/*
 * Builds the text of a destination's detail view from a job, one of its destinations and the
 * current time. The functions are independent of one another. The schedule shown is the effective
 * one, worked out from the job and the destination together, and the error line appears only for a
 * troubled display status.
 */
#include "ui/models/dashboard/DestinationDetailPresentation.h"

#include "model/EffectiveValues.h"
#include "model/Format.h"
#include "ui/models/shared/StoredErrorText.h"

namespace mv::DestinationDetailPresentation {

QString countsLine(qint64 destinations, qint64 jobs)
{
    return Format::counted(destinations, QStringLiteral("destination"), QStringLiteral("destinations"))
        + QStringLiteral(" across ") + Format::counted(jobs, QStringLiteral("job"), QStringLiteral("jobs"));
}

QStringList factsLine(const BackupJob& job, const BackupDestination& destination, const QDateTime& now)
{
    const BackupSchedule& schedule = effectiveSchedule(job, destination);
    QStringList facts { schedule.summary(), QStringLiteral("\u00B7"),
        destination.lastSuccess ? QStringLiteral("Last success ") + Format::age(destination.lastSuccess, now)
                                : QStringLiteral("No successful run") };
    // The "Next" fact is left out for a manual schedule even when a next run is stored, so a
    // manual destination shows only its schedule and last success.
    if (destination.nextRun && schedule.kind != ScheduleKind::manual)
        facts << QStringLiteral("\u00B7")
              << QStringLiteral("Next ") + Format::relative(destination.nextRun, now);
    return facts;
}

std::optional<QString> errorLine(const BackupDestination& destination, StatusKind status)
{
    const bool troubled
        = status == StatusKind::failed || status == StatusKind::offline || status == StatusKind::needsReview;
    if (!troubled)
        return std::nullopt;
    return StoredErrorText::shown(destination.lastError);
}

} // namespace mv::DestinationDetailPresentation

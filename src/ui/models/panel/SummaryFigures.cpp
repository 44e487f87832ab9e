/*
 * Turns the status board summary and the job count into the panel's three display strings.
 */
#include "ui/models/panel/SummaryFigures.h"

#include "model/Format.h"

namespace mv {

SummaryFigures SummaryFigures::of(
    const StatusBoard::Summary& summary, qsizetype jobCount, const QDateTime& now)
{
    return { Format::age(summary.lastSuccessfulBackup, now), QString::number(jobCount),
        Format::bytes(summary.totalTransferred) };
}

} // namespace mv

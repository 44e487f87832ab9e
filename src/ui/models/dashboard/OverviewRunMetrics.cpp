/*
 * Puts together the overview's line for a running backup: the speed, then file or byte progress,
 * then the time left when there is an estimate.
 */
#include "ui/models/dashboard/OverviewRunMetrics.h"

#include "model/Format.h"
#include "ui/models/shared/ProgressMetrics.h"

namespace mv {

QStringList overviewRunMetrics(const RunProgress& progress)
{
    QStringList parts { ProgressMetrics::speedText(progress.bytesPerSecond) };
    // File counts are used once a total is known. Before that, the bytes moved so far stand in,
    // and with neither the run is still building its file list.
    if (progress.filesTotal >= 1)
        parts.append(Format::grouped(progress.filesCompleted) + QStringLiteral(" of ")
            + Format::grouped(progress.filesTotal) + QStringLiteral(" files"));
    else if (progress.bytesTransferred >= 1)
        parts.append(Format::bytes(progress.bytesTransferred));
    else
        parts.append(QStringLiteral("Building file list"));
    if (const std::optional<QString> timeLeft = ProgressMetrics::timeLeftText(progress))
        parts.append(*timeLeft);
    return parts;
}

} // namespace mv

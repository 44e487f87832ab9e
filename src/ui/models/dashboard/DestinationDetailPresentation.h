#pragma once

#include "model/BackupJob.h"
#include "model/DestinationDisplayStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv::DestinationDetailPresentation {

// "4 destinations across 3 jobs"; singular for one ("1 destination across 1 job").
QString countsLine(qint64 destinations, qint64 jobs);
// The facts under the path, in order: the effective schedule, "·", the last success, and, for a scheduled
// destination with a next run, "·" and the next run.
QStringList factsLine(const BackupJob& job, const BackupDestination& destination, const QDateTime& now);
// The stored error, shown only while the status is failed, offline or needs review.
std::optional<QString> errorLine(const BackupDestination& destination, StatusKind status);

} // namespace mv::DestinationDetailPresentation

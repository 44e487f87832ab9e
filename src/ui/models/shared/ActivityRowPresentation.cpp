/*
 * Maps a stored run record to the pieces an activity row draws: the outcome dot's palette role,
 * the error line, the direction arrow and the age text.
 */
#include "ui/models/shared/ActivityRowPresentation.h"

#include "model/Format.h"
#include "ui/models/shared/StoredErrorText.h"

namespace mv::ActivityRowPresentation {

PaletteRole resultColor(RunResult result)
{
    switch (result) {
    case RunResult::running:
        return PaletteRole::accent;
    case RunResult::success:
        return PaletteRole::success;
    case RunResult::failed:
        return PaletteRole::danger;
    case RunResult::cancelled:
    case RunResult::interrupted:
    case RunResult::missed:
    case RunResult::skipped:
        return PaletteRole::warning;
    }
    // Reached only by a value outside the listed enumerators.
    return PaletteRole::warning;
}

std::optional<QString> errorLine(const BackupRunRecord& record)
{
    // A successful run shows no error line even when a summary is stored.
    if (record.result == RunResult::success)
        return std::nullopt;
    // Whether an empty summary yields none is decided by StoredErrorText::shown().
    return StoredErrorText::shown(record.errorSummary);
}

QString routeArrow(const BackupRunRecord& record)
{
    // Restores get a left arrow (U+2190), and every other trigger a right arrow (U+2192).
    return record.trigger == RunTrigger::restore ? QStringLiteral("\u2190") : QStringLiteral("\u2192");
}

QString timeText(const BackupRunRecord& record, const QDateTime& now)
{
    // The end time wins when there is one, otherwise the start time.
    return Format::age(record.endedAt ? record.endedAt : record.startedAt, now);
}

} // namespace mv::ActivityRowPresentation

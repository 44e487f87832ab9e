/*
 * Turns one run record into the words and colours the Activity row and inspector show: result,
 * trigger, bytes, file counts, duration, start time and error. The row and inspector share the
 * same count parts and differ only in how they join them.
 */
#include "ui/models/dashboard/ActivityPresentation.h"

#include "model/Format.h"
#include "ui/models/shared/StoredErrorText.h"

#include <QLocale>

namespace mv::ActivityPresentation {

namespace {

// factLine adds this as an entry of its own between the facts rather than joining it into their
// text.
const QString middleDot = QStringLiteral("\u00B7");

QStringList countParts(const BackupRunRecord& record)
{
    QStringList parts { QString::number(record.filesCopied) + QStringLiteral(" copied"),
        QString::number(record.filesUpdated) + QStringLiteral(" updated") };
    // Deleted files are listed only when there is at least one. Copied and updated always appear,
    // even at zero.
    if (record.filesDeleted >= 1)
        parts << QString::number(record.filesDeleted) + QStringLiteral(" deleted");
    return parts;
}

} // namespace

QString resultLabel(RunResult result)
{
    switch (result) {
    case RunResult::running:
        return QStringLiteral("Running");
    case RunResult::success:
        return QStringLiteral("Copied");
    case RunResult::failed:
        return QStringLiteral("Failed");
    case RunResult::cancelled:
        return QStringLiteral("Cancelled");
    case RunResult::interrupted:
        return QStringLiteral("Interrupted");
    case RunResult::missed:
        return QStringLiteral("Missed");
    case RunResult::skipped:
        return QStringLiteral("Skipped");
    }
    return {};
}

QString chipLabel(const BackupRunRecord& record)
{
    // Example: a success with 0 copied, 0 updated and 3 deleted reads "Deleted"; with 1 copied it
    // reads "Copied".
    if (record.result == RunResult::success && record.filesCopied == 0 && record.filesUpdated == 0
        && record.filesDeleted >= 1)
        return QStringLiteral("Deleted");
    return resultLabel(record.result);
}

QString triggerLabel(RunTrigger trigger)
{
    switch (trigger) {
    case RunTrigger::manual:
        return QStringLiteral("Manual");
    case RunTrigger::schedule:
        return QStringLiteral("Schedule");
    case RunTrigger::onMount:
        return QStringLiteral("Destination available");
    case RunTrigger::retry:
        return QStringLiteral("Retry");
    case RunTrigger::restore:
        return QStringLiteral("Restore");
    }
    return {};
}

QString byteCountText(qint64 bytes)
{
    // Zero and negative counts both read "No data".
    return bytes < 1 ? QStringLiteral("No data") : Format::bytes(bytes);
}

QString rowFileCounts(const BackupRunRecord& record)
{
    return countParts(record).join(QStringLiteral(", "));
}

QString fileSummary(const BackupRunRecord& record)
{
    return countParts(record).join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> durationText(const BackupRunRecord& record)
{
    if (!record.endedAt)
        return std::nullopt;
    // The span is clamped to zero, so an end stamped 2 s before the start reads as a zero
    // duration. Milliseconds become fractional seconds for Format::duration.
    return Format::duration(double(std::max<qint64>(0, record.startedAt.msecsTo(*record.endedAt))) / 1000.0);
}

QStringList factLine(const BackupRunRecord& record)
{
    QStringList facts { triggerLabel(record.trigger), middleDot, byteCountText(record.bytesTransferred),
        middleDot, rowFileCounts(record) };
    if (const std::optional<QString> duration = durationText(record))
        facts << middleDot << *duration;
    return facts;
}

QString startTimeText(const BackupRunRecord& record)
{
    // The start is converted to local time first, so the clock time matches the local day it is
    // grouped under.
    return QLocale().toString(record.startedAt.toLocalTime().time(), QLocale::ShortFormat);
}

std::optional<QString> errorSummary(const BackupRunRecord& record)
{
    return StoredErrorText::shown(record.errorSummary);
}

PaletteRole rowErrorColor(RunResult result)
{
    // Only success softens the error colour. Every other result, running included, uses danger.
    return result == RunResult::success ? PaletteRole::labelTertiary : PaletteRole::danger;
}

PaletteRole inspectorErrorColor(RunResult result)
{
    return result == RunResult::success ? PaletteRole::labelSecondary : PaletteRole::danger;
}

} // namespace mv::ActivityPresentation

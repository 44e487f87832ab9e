/*
 * Formats a live run's progress into the parts of its metrics line: speed, amount and time left.
 * Speeds are checked before they are formatted, and a queued or paused run omits what it cannot
 * measure.
 */
#include "ui/models/shared/ProgressMetrics.h"

#include "model/Format.h"

#include <cmath>

namespace mv {

namespace {
// 2^63: the first value a qint64 cannot hold.
constexpr double byteCountLimit = 9223372036854775808.0;

// Rejects NaN, infinities, zero, negatives and anything at or above 2^63, so the qint64 cast in
// speedText cannot overflow.
bool knownSpeed(double bytesPerSecond)
{
    return std::isfinite(bytesPerSecond) && bytesPerSecond > 0 && bytesPerSecond < byteCountLimit;
}
} // namespace

QString ProgressMetrics::speedText(double bytesPerSecond)
{
    if (!knownSpeed(bytesPerSecond))
        return QStringLiteral("\u2014");
    return Format::bytes(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

std::optional<QString> ProgressMetrics::timeLeftText(const RunProgress& progress)
{
    // Both checks must pass: a nonzero eta with an unknown speed gives nothing, and so does a
    // known speed with a zero eta.
    if (!progress.etaSeconds || !knownSpeed(progress.bytesPerSecond))
        return std::nullopt;
    return Format::eta(progress.etaSeconds);
}

std::optional<ProgressMetrics> ProgressMetrics::of(const RunProgress& progress)
{
    if (progress.phase == RunPhase::queued)
        return std::nullopt;
    const bool paused = progress.phase == RunPhase::paused;
    ProgressMetrics metrics;
    if (!paused)
        metrics.speed = speedText(progress.bytesPerSecond);
    // File counts are preferred, then bytes. So a run with a file total shows completed of total
    // files, one with only bytes shows the byte size, and one with neither is still building its
    // file list.
    if (progress.filesTotal >= 1)
        metrics.amount = Format::grouped(progress.filesCompleted) + QStringLiteral(" of ")
            + Format::grouped(progress.filesTotal) + QStringLiteral(" files");
    else if (progress.bytesTransferred >= 1)
        metrics.amount = Format::bytes(progress.bytesTransferred);
    else
        metrics.amount = QStringLiteral("Building file list");
    if (!paused)
        metrics.timeLeft = timeLeftText(progress);
    return metrics;
}

QStringList ProgressMetrics::parts() const
{
    QStringList parts;
    // Absent parts are skipped, so a paused run's line is the amount alone.
    if (speed)
        parts.append(*speed);
    parts.append(amount);
    if (timeLeft)
        parts.append(*timeLeft);
    return parts;
}

} // namespace mv

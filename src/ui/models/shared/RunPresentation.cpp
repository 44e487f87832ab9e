/*
 * Turns a run's phase and progress into the words, colours and button faces the run views show.
 * phaseLook and pauseButton look at the phase alone. metricsParts builds the metrics line from
 * speedText and amountText: moving decides whether a speed and a time left appear at all, and
 * knownSpeed decides both whether the speed is a number and whether rsync's estimate is kept.
 * shownFraction clamps the bar's fraction, and fractionText turns that same clamped value into the
 * percentage, so the bar and its text never disagree.
 */
#include "ui/models/shared/RunPresentation.h"

#include "model/Format.h"

#include <algorithm>
#include <cmath>

namespace mv::RunPresentation {

namespace {

// 2^63: the first value a qint64 cannot hold.
constexpr double byteCountLimit = 9223372036854775808.0;

// A speed counts only when it is finite, above zero and below 2^63, so the qint64 cast in
// speedText cannot overflow; NaN, infinity, 0 and any negative value all fail.
bool knownSpeed(double bytesPerSecond)
{
    return std::isfinite(bytesPerSecond) && bytesPerSecond > 0 && bytesPerSecond < byteCountLimit;
}

bool moving(RunPhase phase)
{
    return phase == RunPhase::preparing || phase == RunPhase::running || phase == RunPhase::cancelling;
}

// A file count wins over bytes: filesTotal 12 with filesCompleted 3 reads "3 of 12 files", and a
// total of 1 takes the singular "1 of 1 file". With no total but some bytes, the bytes show; with
// neither, the list is still being built.
QString amountText(const RunProgress& progress)
{
    if (progress.filesTotal >= 1)
        return Format::grouped(progress.filesCompleted) + QStringLiteral(" of ")
            + Format::grouped(progress.filesTotal)
            + (progress.filesTotal == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (progress.bytesTransferred >= 1)
        return Format::bytes(progress.bytesTransferred);
    return QStringLiteral("Building file list");
}

} // namespace

PhaseLook phaseLook(RunPhase phase)
{
    switch (phase) {
    case RunPhase::queued:
        return { QStringLiteral("Queued"), PaletteRole::accent };
    case RunPhase::preparing:
        return { QStringLiteral("Preparing"), PaletteRole::accent };
    case RunPhase::running:
        return { QStringLiteral("Running"), PaletteRole::accent, true };
    case RunPhase::paused:
        return { QStringLiteral("Paused"), PaletteRole::warning };
    case RunPhase::cancelling:
        return { QStringLiteral("Stopping"), PaletteRole::accent };
    case RunPhase::waiting:
        return { QStringLiteral("Waiting"), PaletteRole::warning };
    case RunPhase::completed:
        return { QStringLiteral("Copied"), PaletteRole::success };
    case RunPhase::failed:
        return { QStringLiteral("Failed"), PaletteRole::danger };
    case RunPhase::cancelled:
        // Stopped for good: nothing goes on, so it takes the colour of what is idle.
        return { QStringLiteral("Cancelled"), PaletteRole::idle };
    }
    // Reached only for a value outside the enumerators: an empty label in the accent colour,
    // without a pulse.
    return {};
}

std::optional<PauseButton> pauseButton(RunPhase phase)
{
    if (phase == RunPhase::running)
        return PauseButton { QStringLiteral("Pause"), QStringLiteral("pause.fill") };
    if (phase == RunPhase::paused)
        return PauseButton { QStringLiteral("Resume"), QStringLiteral("play.fill") };
    return std::nullopt;
}

QStringList metricsParts(const RunProgress& progress)
{
    if (progress.phase == RunPhase::queued)
        return {};
    // Paused, waiting, completed, failed and cancelled runs come here and show the amount alone,
    // without a speed.
    if (!moving(progress.phase))
        return { amountText(progress) };
    // A run waiting on a side that does not answer, or on a transfer that tells nothing, builds no list and
    // has no time left: it says which.
    if (progress.notAnswering) {
        // speedText(0) always gives the em dash, since 0 fails knownSpeed. The amount joins only
        // when something was counted, so "Building file list" never shows beside a side that does
        // not answer.
        QStringList parts { speedText(0) };
        if (progress.filesTotal >= 1 || progress.bytesTransferred >= 1)
            parts.append(amountText(progress));
        if (progress.message)
            parts.append(*progress.message);
        return parts;
    }
    // The speed leads even while unknown, as an em dash, so the amount keeps its place in the
    // line.
    QStringList parts { speedText(progress.bytesPerSecond), amountText(progress) };
    // rsync's "0:00:00" without a speed is no estimate.
    if (progress.etaSeconds && knownSpeed(progress.bytesPerSecond))
        parts.append(Format::eta(progress.etaSeconds));
    return parts;
}

QString speedText(double bytesPerSecond)
{
    if (!knownSpeed(bytesPerSecond))
        return QStringLiteral("\u2014");
    // The cast truncates toward zero: 1500.9 bytes per second is formatted as 1500 bytes.
    return Format::bytes(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

std::optional<double> shownFraction(const RunProgress& progress)
{
    if (!progress.fraction || !std::isfinite(*progress.fraction))
        return std::nullopt;
    // 1.2 becomes 1.0 and -0.1 becomes 0.0. NaN must be turned away above, because std::clamp
    // would hand NaN back unchanged, as every comparison with it is false.
    return std::clamp(*progress.fraction, 0.0, 1.0);
}

QString fractionText(const RunProgress& progress)
{
    const std::optional<double> fraction = shownFraction(progress);
    return fraction ? Format::percent(*fraction) : QStringLiteral("\u2014");
}

} // namespace mv::RunPresentation

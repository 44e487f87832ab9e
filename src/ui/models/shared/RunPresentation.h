#pragma once

#include "model/PaletteRole.h"
#include "model/RunProgress.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv::RunPresentation {

// How a run or a restore in `phase` looks wherever it is shown (the panel's card, the dashboard's row, the
// restore's card): the word of its chip, the colour that tints the chip, the bar and the card, and whether
// the chip pulses, which it does only while running.
struct PhaseLook {
    QString label;
    PaletteRole color = PaletteRole::accent;
    bool pulsing = false;

    bool operator==(const PhaseLook&) const = default;
};
PhaseLook phaseLook(RunPhase phase);

// The pause button's face: "Pause" while running, "Resume" while paused, none in any other phase.
struct PauseButton {
    QString title;
    QString symbol;

    bool operator==(const PauseButton&) const = default;
};
std::optional<PauseButton> pauseButton(RunPhase phase);

// The metrics line in reading order: the speed, the amount ("3 of 12 files", "1 of 1 file", the bytes copied,
// or "Building file list") and, when known, the time left. Only a run that is moving (preparing, running or
// stopping) has a speed and a time left; a paused, waiting or ended one shows the amount alone, and a
// queued one, which has measured nothing yet, no line at all. A moving run whose destination has gone silent
// shows what it counted and why it waits in place of a list being built and a time left.
QStringList metricsParts(const RunProgress& progress);

// "1.2 MB/s"; an em dash for a speed that is not a positive number a byte count can hold.
QString speedText(double bytesPerSecond);

// The fraction the bar shows: none while unknown or not a finite number (the bar then slides), else it
// clamped to 0 … 1.
std::optional<double> shownFraction(const RunProgress& progress);
// The percentage beside the bar: an em dash without a shown fraction, else 0% … 100%.
QString fractionText(const RunProgress& progress);

} // namespace mv::RunPresentation

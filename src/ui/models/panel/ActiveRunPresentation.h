#pragma once

#include "model/ActiveRun.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The panel's card of a live run: its Cancel button, its route and its detail line. Its look by phase, its
// figures, its percentage and its pause button are the run's presentation (RunPresentation), which every
// view of a run shares.
namespace mv::ActiveRunPresentation {

// Whether the card offers "Cancel": in every live phase (queued up to cancelling).
bool offersCancel(RunPhase phase);

// The last component of a folder path as a file URL reads it: a trailing slash is ignored, "/" stays "/".
QString sourceName(const QString& path);

// The line under the figures: the file being copied, else the coordinator's message, else nothing.
struct Detail {
    enum class Kind { none, file, message };
    Kind kind = Kind::none;
    QString text;
};
Detail detail(const RunProgress& progress);

// "Started 5 min. ago".
QString startedText(const QDateTime& startedAt, const QDateTime& now);

} // namespace mv::ActiveRunPresentation

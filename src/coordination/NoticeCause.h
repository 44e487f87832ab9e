#pragma once

#include <QString>

namespace mv {

// Why a run failed, in a few words for a desktop notice ("Permission denied", "The destination is full"),
// from the run's message: a line of rsync or ssh, or one of the program's own sentences. The full message
// stays in the run's history and log; a notice names no paths.
QString noticeCause(const QString& message);

} // namespace mv

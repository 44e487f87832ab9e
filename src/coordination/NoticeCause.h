#pragma once

#include "engine/run/FailureCause.h"

#include <QString>

namespace mv {

// Why a run failed, in a few words for a desktop notice ("Permission denied", "The destination is full"):
// the words for the failure's kind, or for a failure without one the first sentence of its message. The
// full message stays in the run's history and log; a notice names no paths.
QString noticeCause(FailureCause cause, const QString& message);

} // namespace mv

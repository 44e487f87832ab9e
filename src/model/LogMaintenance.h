#pragma once

#include "platform/Clock.h"

#include <QString>

#include <expected>

namespace mv::LogMaintenance {

// Removes the logs directly inside the Logs folder last modified more than `days` days before now: the
// files named as the program names its logs ("<job>-<destination>-<seconds>.log" for a backup run,
// "<kind>-<id>.log" for the others). Anything else there, folders included, is left alone, and no link is
// followed, neither the Logs folder nor one inside it. Nothing happens for `days` <= 0. Fails with why the
// logs were not looked at when the support folder or its Logs folder is not the user's alone; a log that
// cannot be removed is left in place.
std::expected<void, QString> prune(int days, const Clock& clock = Clock::system());

} // namespace mv::LogMaintenance

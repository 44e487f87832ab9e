#pragma once

#include <QString>

namespace mv::test {

// Whether a copy is under way into one of the demo's destinations below `support`: rsync's file in a
// destination's partial folder. Between its stages a run has no rsync child, so a child is no sign.
bool copyingIntoDemoBackups(const QString& support);

} // namespace mv::test

#pragma once

#include <QString>

namespace mv::test {

// Whether a copy is under way into one of the demo's destinations below `support`: rsync's temporary in a
// destination's partial folder, of the file `name` when one is given. Between its stages a run has no rsync
// child, so a child is no sign; and the temporaries of small files live too briefly to count on twice.
bool copyingIntoDemoBackups(const QString& support, const QString& name = {});

} // namespace mv::test

#pragma once

#include <QtGlobal>

namespace mv::test {

// The id of a process of this computer that has ended (a child started and waited for), as a writer's mark or
// folder left by a killed run names it; 0 when none could be started.
qint64 endedProcess();

} // namespace mv::test

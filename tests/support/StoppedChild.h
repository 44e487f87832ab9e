#pragma once

#include <QtGlobal>

namespace mv::test {

// A child of this process that is stopped (a transfer held by a pause), or 0.
qint64 stoppedChild();

} // namespace mv::test

#pragma once

#include "model/BackupDestination.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace mv {

class ProgramRequests;

namespace ConnectionTest {

// Tries the SSH destination's server apart from whoever asked, which may be gone when the server answers;
// the answer, whatever it says, is the banner.
QCoro::Task<> toBanner(QPointer<ProgramRequests> requests, BackupDestination destination);

} // namespace ConnectionTest

} // namespace mv

#pragma once

#include "model/AggregateStatus.h"
#include "model/PaletteRole.h"

#include <QString>

namespace mv {

// How the panel's header shows the overall status beside its headline: the colour of the headline and the
// hint that is its tooltip.
PaletteRole statusColor(const AggregateStatus& status);
QString statusHint(const AggregateStatus& status);

// What the panel's headline and the tray's tooltip say while a backup waits for the person to confirm what
// it would delete: that comes before any other status, and its hint says where to answer.
QString confirmationHeadline();
QString confirmationHint();

} // namespace mv

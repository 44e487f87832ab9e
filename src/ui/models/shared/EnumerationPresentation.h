#pragma once

#include "model/Enumerations.h"

#include <QString>

namespace mv {

// How the views name and draw the model's enumerations, each in one place.

// "Incremental", "Mirror", "Versioned": a mode's short name, on tags and in summaries.
QString modeLabel(BackupMode mode);
// "Incremental copy", "Mirror", "Versioned": a mode's full name, in the mode rows and pickers.
QString modeTitle(BackupMode mode);
// The symbol beside a mode's name: its tag in the jobs list, the editor's chip and the mode's row.
QString modeSymbol(BackupMode mode);
// "Local", "Network", "SSH", "Google Drive": the kind picker's segments and the destinations' tags.
QString kindTitle(DestinationKind kind);

} // namespace mv

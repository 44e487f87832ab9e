#pragma once

#include "model/Enumerations.h"

#include <QStringList>

namespace mv {

// The rsync-style patterns a built-in exclusion stands for: this platform's folders of that kind, so that
// "trash" and "caches" leave out the trash and the cache folders a home folder holds.
QStringList patterns(BuiltInExclusion exclusion);

} // namespace mv

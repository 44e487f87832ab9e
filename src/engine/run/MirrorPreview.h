#pragma once

#include "engine/run/DeletionSet.h"

#include <QStringList>

namespace mv {

// What a mirror run would delete: the first 200 paths in the order rsync reported them, the full count, and
// every path, for what a confirmation of it covers.
struct MirrorPreview {
    QStringList deletions;
    qint64 totalDeletions = 0;
    DeletionSet every;

    bool operator==(const MirrorPreview&) const = default;
};

} // namespace mv

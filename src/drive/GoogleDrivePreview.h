#pragma once

#include "engine/run/DeletionSet.h"

#include <QStringList>

namespace mv {

// What a mirror run would move to the Drive trash: the first 200 paths (below the destination folder, a
// folder's ending in "/") in path order, how many items there are in all, those in a folder included, and
// every one of them, for what a confirmation covers.
struct GoogleDrivePreview {
    static constexpr qsizetype shownDeletions = 200;

    QStringList deletions;
    qsizetype totalDeletions = 0;
    DeletionSet every;

    bool operator==(const GoogleDrivePreview&) const = default;
};

} // namespace mv

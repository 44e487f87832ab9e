#pragma once

#include "model/RunProgress.h"

#include <QString>

namespace mv {

// The one restore in progress or just finished, as the views show it.
struct RestoreProgressState {
    // The restore as a whole: its phase (preparing, running, cancelling, then completed, failed or
    // cancelled), the line under it and its figures.
    RunProgress progress;
    qint64 itemIndex = 0; // from 0, the item being restored
    qint64 itemCount = 0;
    // Where the items go: the job's source folder for original locations, else the chosen folder.
    QString target;

    bool operator==(const RestoreProgressState&) const = default;
};

} // namespace mv

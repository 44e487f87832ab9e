#pragma once

#include "google/GoogleDriveItem.h"

#include <QString>

namespace mv::GoogleDriveEngine {

// A Drive item below the destination folder that a mirror run removes, by its relative path.
struct RemoteExtra {
    QString path;
    GoogleDriveItem item;
    bool folder = false;

    // The path as a list of deletions shows it: a folder's ends in "/", as rsync writes it.
    QString shown() const { return folder ? path + QLatin1Char('/') : path; }
};

} // namespace mv::GoogleDriveEngine

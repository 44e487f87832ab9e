#pragma once

#include <QString>
#include <QStringList>

namespace mv::test {

// A home folder as a desktop leaves it: the user's trash and cache folders, a removable drive's trash, and
// folders whose names only resemble those (a "Trash" project, an application's "cache" in .config).
struct HomeFolder {
    // Lays the home folder out under `root` (which must exist), one small file per entry of `files()`.
    static void write(const QString& root);
    // Every file it holds, relative to its root, sorted.
    static QStringList files();
    // The files left once the trash and cache folders are excluded, sorted.
    static QStringList filesBesideTrashAndCaches();
    // Every file below `root`, hidden ones too, relative to it and sorted: what a copy of the home holds.
    static QStringList filesUnder(const QString& root);
};

} // namespace mv::test

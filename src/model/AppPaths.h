#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mv::AppPaths {

// The folder holding every file the program keeps for itself: MARROWVALE_SUPPORT_DIR when it is set and not
// empty (taken as it stands), otherwise "Marrowvale" inside the user's data folder ($XDG_DATA_HOME, by
// default ~/.local/share). Read afresh on every call; nothing is created.
QString supportDirectory();

// The folder of run, restore and preview logs inside the support directory.
QString logsDirectory();
QString logsDirectory(const QString& supportFolder);

// The runtime files of the support folder, which stand for the running program alone: the lock that keeps
// a second copy from starting, the socket a second launch reaches the first through, and the folder of
// records of the transfers under way. A backup never copies them.
QString instanceLockPath(const QString& supportFolder);
QString instanceSocketPath(const QString& supportFolder);
QString transfersDirectory(const QString& supportFolder);
QStringList runtimeEntries(const QString& supportFolder);

// Why nothing may be read from or written to the support folder, as a sentence for the person: it belongs
// to another user, others may change it, or it is a link another user made. None when it is the user's
// alone, or when nothing is there yet.
std::optional<QString> refusal(const QString& supportFolder);
// The same for a folder inside it (Logs, Transfers), which must be the user's alone too, and no link.
std::optional<QString> refusal(const QString& supportFolder, const QString& innerFolder);

// Creates the support directory, then its Logs folder (each owner-only when it is made here). Folders that
// already exist are fine when they are the user's alone, and a Logs folder must be no link. Throws
// FileSystemError for the first failure or refusal and then stops.
void ensureDirectories();
// The same for a support folder its owner chose.
void ensureDirectories(const QString& supportFolder);

} // namespace mv::AppPaths

#pragma once

#include <QString>

#include <optional>

namespace mv::OwnFolder {

// How a link standing where the folder should be is taken.
enum class Links {
    followOwn, // a link the user made is followed to the folder it names
    refuse, // a link is no folder of the program's
};

// Why the folder at `path` may not hold what the program keeps for itself, said of the folder ("belongs to
// another user", "may be changed by other users", "is a link"). As ssh asks of ~/.ssh, the folder must be the
// user's and writable by nobody else: another local user could otherwise read what is kept there, or plant
// what the program would take for its own. None when it is the user's alone, and none when nothing (or no
// folder) is at the path: making or reading it then fails on its own.
std::optional<QString> problem(const QString& path, Links links);
// The same said with the folder's path: "“/tmp/x” belongs to another user".
std::optional<QString> problemNamingIt(const QString& path, Links links);

} // namespace mv::OwnFolder

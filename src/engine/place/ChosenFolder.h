#pragma once

#include <QString>

#include <optional>

// The questions asked of the folder a person chose for a destination (or of a folder on its way there) by
// its path, before anything in it is touched: whether it is there, whether it is a folder, and the space of
// its volume. The path is followed as the person named it, links included: it is theirs to name. What stands
// inside it is reached from a descriptor instead (FolderWalk), never by a path built on this one. Blocks on
// the folder: worker threads only.
namespace mv::ChosenFolder {

// The space of the volume holding a folder.
struct Space {
    qint64 freeBytes = 0; // what this user may still write
    qint64 totalBytes
        = 0; // none when the volume reports no size (an unlimited tmpfs, some FUSE file systems)
};

// Whether anything is at `path`; a link counts as what it leads to, and one that leads nowhere as nothing.
bool exists(const QString& path);

// Whether `path` is a folder, or a link to one.
bool isFolder(const QString& path);

// The space of the volume holding `path`; none when it cannot be told.
std::optional<Space> space(const QString& path);

} // namespace mv::ChosenFolder

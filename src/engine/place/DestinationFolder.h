#pragma once

#include "engine/run/FolderIdentity.h"
#include "model/FileSystemTraits.h"
#include "model/PathValidationError.h"

#include <QString>

#include <optional>

namespace mv {

// The local or network destination folder of a run, as its plan finds it: made where it is missing, and
// looked at once, so that the run works in that folder alone (CheckedFolders), whatever is renamed to its
// name later. Blocks on the folder: worker threads only.
struct DestinationFolder {
    FolderIdentity identity;
    // Another user's folder (a group's, say): only that user may set its own time, mode and owner.
    bool isAnothers = false;
    // What a backup makes there may let others write (FolderSharing::entriesMayLetOthersWrite).
    bool othersMayWriteBelow = false;
    // What its file system keeps.
    FileSystemTraits keeps;
    // A folder shown as another's on a share that lets her set no mode or time of what she makes there
    // (VolumeProbe::attributesSettable).
    bool attributesRefused = false;
    // Why no backup is written directly in it: it is not hers, and others may rename what she keeps there
    // (SharedDestination). None where one may be.
    std::optional<PathValidationError> refusal;

    // The folder `path`, made with the folders above it when missing. Throws PathValidationError when a file
    // is in the way, FileSystemError when it cannot be made or looked at.
    static DestinationFolder prepare(const QString& path);
};

} // namespace mv

#pragma once

#include "model/PathValidationError.h"

#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// A destination folder that is not the person's, where others may rename what she keeps (a root:group 2775
// or 2070 team folder chosen itself as the destination): any of them may rename a folder of hers there aside
// and put a folder of his, or a link, at its name, and rsync, which walks below the folder it starts in by
// names, would write into his folder, follow his link (older rsyncs do), or delete in whatever stands there.
// Only the top is at stake: below it every folder is hers, and kept hers (--chmod=go-w). So a backup is
// written there only through a folder of her own, on a drive, a share and a server alike; a restore would
// not read it either.
namespace mv::SharedDestination {

// Why no backup is written directly in the folder open at `folder`, of status `status`, the destination
// `path` as the person chose it; none where one may be. Blocks on the folder: worker threads only. May probe
// its volume (VolumeProbe), which writes there: for a step that writes.
std::optional<PathValidationError> refusal(int folder, const struct stat& status, const QString& path);

// The same for the folder at `path`, opened here; none when it cannot be opened (its checks say why).
std::optional<PathValidationError> refusal(const QString& path);

// The words of the refusal of the folder `path`, of the user `owner` (numbered `ownerID`), for the person
// `self` (her login name).
PathValidationError words(const QString& path, const QString& owner, uid_t ownerID, const QString& self);

} // namespace mv::SharedDestination

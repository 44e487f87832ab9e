#include "engine/place/DestinationFolder.h"

#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/SharedDestination.h"
#include "engine/place/VolumeProbe.h"
#include "model/DirectoryTools.h"
#include "model/FileSystemError.h"
#include "model/VolumeInspector.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace mv {

DestinationFolder DestinationFolder::prepare(const QString& path)
{
    DirectoryTools::createDirectoryIfNeeded(path);
    // The folder the person chose, reached as they named it; from here on the run knows it by its identity.
    const FileDescriptor folder = FolderWalk::start(path);
    struct stat status { };
    if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0)
        throw FileSystemError::folderNotCreated(path, QString::fromLocal8Bit(std::strerror(errno)));
    DestinationFolder found;
    found.identity = FolderIdentity::of(status);
    found.isAnothers = status.st_uid != ::geteuid();
    found.othersMayWriteBelow = FolderSharing::entriesMayLetOthersWrite(status);
    found.keeps = VolumeInspector::traits(path);
    // Only where her folder shows as another's may the share refuse her its modes: a probe writes, so a
    // folder of hers (the usual destination) is spared one.
    found.attributesRefused = found.isAnothers && !VolumeProbe::known(folder.get()).attributesSettable;
    found.refusal = SharedDestination::refusal(folder.get(), status, path);
    return found;
}

} // namespace mv

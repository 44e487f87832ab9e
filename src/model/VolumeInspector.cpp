/*
 * Answers questions about the volume holding a path, always normalizing the path first so that "~"
 * and symbolic links lead to the volume they name. volume() and isExternal() read the same volume
 * facts; traits() asks only for the file system format.
 */
#include "model/VolumeInspector.h"

#include "model/PathValidation.h"
#include "platform/VolumeFacts.h"

using namespace Qt::StringLiterals;

namespace mv::VolumeInspector {

std::optional<VolumeInfo> volume(const QString& path)
{
    const auto facts = volumeFacts(PathValidation::normalize(path));
    if (!facts)
        return std::nullopt;
    return VolumeInfo { facts->identity, facts->name, facts->fileSystemType, facts->isReadOnly,
        facts->availableBytes };
}

bool isExternal(const QString& path)
{
    const auto facts = volumeFacts(PathValidation::normalize(path));
    return facts && detail::isExternalMountPoint(facts->mountPoint);
}

FileSystemTraits traits(const QString& path)
{
    return FileSystemTraits::of(fileSystemFormat(PathValidation::normalize(path)));
}

namespace detail {

bool isExternalMountPoint(const QString& mountPoint)
{
    for (const QLatin1StringView place : { "/media"_L1, "/run/media"_L1, "/mnt"_L1 }) {
        // Whole components only: "/mnt" and "/mnt/usb" count as external, "/mntx" does not.
        if (mountPoint == place || mountPoint.startsWith(place + u'/'))
            return true;
    }
    return false;
}

} // namespace detail

} // namespace mv::VolumeInspector

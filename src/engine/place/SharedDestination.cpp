#include "engine/place/SharedDestination.h"

#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/VolumeProbe.h"
#include "model/VolumeInspector.h"
#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace mv::SharedDestination {

std::optional<PathValidationError> refusal(int folder, const struct stat& status, const QString& path)
{
    // A folder of her own is hers to keep to herself (a restore makes it so); in a sticky one of an
    // administrator's nobody else may rename her entries.
    const uid_t self = ::geteuid();
    if (status.st_uid == self || !FolderSharing::othersMayRename(status, true))
        return std::nullopt;
    // Where the volume keeps no modes, or its mount decides them (every folder 0777, a chmod that changes
    // nothing, no permission checked at all), anyone who reaches it may change any file there anyway, a
    // folder of her own making no difference: such a folder takes backups as it always did. Versions are
    // refused there by their own check.
    if (!VolumeInspector::traits(path).permissions)
        return std::nullopt;
    const MountedModes mounted = VolumeProbe::mounted(folder);
    if (mounted.modesFromOptions || mounted.permissionsUnchecked)
        return std::nullopt;
    // A share that shows every file as one user's tells nothing by a folder's owner: the folder counts as
    // hers, and only its modes tell, as they do for her own.
    const VolumeProbe found = VolumeProbe::known(folder);
    if (!found.ownersShown || !found.modesStick)
        return std::nullopt;
    return words(path, RemovalRights::userName(status.st_uid), status.st_uid, RemovalRights::userName(self));
}

std::optional<PathValidationError> refusal(const QString& path)
{
    const FileDescriptor folder = FolderWalk::start(path);
    struct stat status { };
    if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0)
        return std::nullopt;
    return refusal(folder.get(), status, path);
}

PathValidationError words(const QString& path, const QString& owner, uid_t ownerID, const QString& self)
{
    // An administrator's folder is kept from others' renames by its sticky bit; another user may rename
    // anything in a folder of his, sticky or not.
    const bool administrators = ownerID == 0;
    const QString why = administrators
        ? QStringLiteral("it belongs to %1 and is not sticky").arg(owner)
        : QStringLiteral("it belongs to %1, who may rename anything in it").arg(owner);
    const QString message
        = QStringLiteral("Marrowvale backs up into “%1” only through a folder of your own there: others may "
                         "rename what is in it (%2), so someone else could put a folder or link of theirs "
                         "where your files go, and a restore could not trust what it reads.")
              .arg(path, why);
    const QString inside = (path.endsWith(u'/') ? path : path + u'/') + self;
    QString recovery = QStringLiteral(
        "Choose a folder inside it as the destination (such as “%1”; Marrowvale makes it yours)")
                           .arg(inside);
    if (administrators)
        recovery += QStringLiteral(", or ask its owner to make it sticky (chmod +t)");
    return PathValidationError(message, recovery + QStringLiteral(". Nothing was written."));
}

} // namespace mv::SharedDestination

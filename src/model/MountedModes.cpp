#include "model/MountedModes.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace mv {

MountedModes MountedModes::of(const QString& type, const QString& options)
{
    MountedModes found;
    found.fromDriver = type == "fuse"_L1 || type == "fuseblk"_L1 || type.startsWith("fuse."_L1)
        || type.startsWith("fuseblk."_L1);
    if (type != "cifs"_L1 && type != "smb3"_L1)
        return found;
    const QStringList given = options.split(u',', Qt::SkipEmptyParts);
    const auto has = [&given](QLatin1StringView option) { return given.contains(option); };
    // Modes a chmod changes: the server's Unix or POSIX extensions keep them, and so do modes kept in the
    // file's ACL. dynperm keeps them only in this computer's memory, until the share is mounted again.
    const bool extensions = has("unix"_L1) || has("posix"_L1);
    const bool keptInAcls = has("cifsacl"_L1) || has("modefromsid"_L1);
    found.modesFromOptions = !extensions && !keptInAcls;
    found.ownersFromOptions
        = has("forceuid"_L1) || (!extensions && !has("cifsacl"_L1) && !has("idsfromsid"_L1));
    found.permissionsUnchecked = has("noperm"_L1);
    return found;
}

} // namespace mv

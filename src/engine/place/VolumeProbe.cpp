#include "engine/place/VolumeProbe.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/ShownOwners.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

namespace mv {

namespace {

// The mount holding the folder open at `folder`, as one key: the kernel's id of the mount that is never
// given again, else its id of the moment with the volume's device (a mount's id may be given again once
// it is unmounted, its device too, both together rarely).
std::optional<QByteArray> mountKey(int folder)
{
    struct statx status { };
    if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &status)
            != 0
        || !(status.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)))
        return std::nullopt;
    if (status.stx_mask & STATX_MNT_ID_UNIQUE)
        return "u" + QByteArray::number(quint64(status.stx_mnt_id));
    return "m" + QByteArray::number(quint64(status.stx_mnt_id)) + ':'
        + QByteArray::number(status.stx_dev_major) + ':' + QByteArray::number(status.stx_dev_minor);
}

QMutex probedLock;
QHash<QByteArray, VolumeProbe> probed;

// Whether the sticky bit set on a folder this user makes in `folder` shows afterwards; none where no folder
// can be made.
std::optional<bool> stickyBitSticks(int folder)
{
    const QByteArray name
        = ".marrowVale-mode-probe-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    if (::mkdirat(folder, name.constData(), 0700) != 0)
        return std::nullopt;
    std::optional<bool> shown;
    {
        // Changed and looked at through what was made, never through its name again.
        const FileDescriptor made(FolderWalk::into(folder, name));
        struct stat status { };
        if (made.get() >= 0)
            shown = ::fchmod(made.get(), 0700 | S_ISVTX) == 0 && ::fstat(made.get(), &status) == 0
                && (status.st_mode & S_ISVTX);
    }
    ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    return shown;
}

} // namespace

VolumeProbe VolumeProbe::of(int folder)
{
    const std::optional<bool> owners = ShownOwners::foundIn(folder);
    const std::optional<bool> modes = stickyBitSticks(folder);
    const VolumeProbe found { owners.value_or(true), modes.value_or(true) };
    // What could not be made tells nothing of the volume: the next step that writes asks again.
    if (const std::optional<QByteArray> key = owners && modes ? mountKey(folder) : std::nullopt) {
        const QMutexLocker locked(&probedLock);
        probed.insert(*key, found);
    }
    return found;
}

std::optional<VolumeProbe> VolumeProbe::remembered(int folder)
{
    const std::optional<QByteArray> key = mountKey(folder);
    if (!key)
        return std::nullopt;
    const QMutexLocker locked(&probedLock);
    const auto found = probed.constFind(*key);
    return found == probed.cend() ? std::nullopt : std::optional(*found);
}

VolumeProbe VolumeProbe::known(int folder)
{
    const std::optional<VolumeProbe> found = remembered(folder);
    return found ? *found : of(folder);
}

} // namespace mv

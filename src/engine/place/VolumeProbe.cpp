#include "engine/place/VolumeProbe.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/ShownOwners.h"
#include "platform/FileDescriptor.h"
#include "platform/VolumeFacts.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>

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

// What a mode set on a folder this user makes in `folder` does.
struct ModeChange {
    bool accepted = true; // the change was not refused
    bool shown = true; // the change shows afterwards
};

// What setting the sticky bit on a folder this user makes in `folder` does; none where no folder can be
// made.
std::optional<ModeChange> stickyBitSet(int folder)
{
    const QByteArray name
        = ".marrowVale-mode-probe-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    if (::mkdirat(folder, name.constData(), 0700) != 0)
        return std::nullopt;
    std::optional<ModeChange> change;
    {
        // Changed and looked at through what was made, never through its name again.
        const FileDescriptor made(FolderWalk::into(folder, name));
        struct stat status { };
        if (made.get() >= 0) {
            const bool refused = ::fchmod(made.get(), 0700 | S_ISVTX) != 0 && errno == EPERM;
            change = ModeChange { !refused,
                !refused && ::fstat(made.get(), &status) == 0 && (status.st_mode & S_ISVTX) };
        }
    }
    ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    return change;
}

} // namespace

VolumeProbe VolumeProbe::of(int folder)
{
    const std::optional<bool> owners = ShownOwners::foundIn(folder);
    const std::optional<ModeChange> modes = stickyBitSet(folder);
    const VolumeProbe found { .ownersShown = owners.value_or(true),
        .modesStick = modes.value_or(ModeChange {}).shown,
        .attributesSettable = modes.value_or(ModeChange {}).accepted };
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

VolumeProbe VolumeProbe::looked(int folder)
{
    if (const std::optional<VolumeProbe> found = remembered(folder))
        return *found;
    const MountedModes mount = mounted(folder);
    struct stat status { };
    const bool shownAsHers = ::fstat(folder, &status) == 0 && status.st_uid == ::geteuid();
    return { .ownersShown = !mount.ownersFromOptions && (!mount.fromDriver || shownAsHers),
        .modesStick = !mount.modesFromOptions };
}

MountedModes VolumeProbe::mounted(int folder)
{
    // The mount table names each mount by the id of the moment, which the mount keeps while it is mounted.
    struct statx status { };
    if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &status) != 0
        || !(status.stx_mask & STATX_MNT_ID))
        return {};
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = QByteArray::number(quint64(status.stx_mnt_id));
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.left(line.indexOf(' ')) != id)
            continue;
        const std::optional<detail::MountInfoLine> parsed = detail::parseMountInfoLine(line);
        return parsed ? MountedModes::of(parsed->type, parsed->options) : MountedModes {};
    }
    return {};
}

} // namespace mv

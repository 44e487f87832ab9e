#pragma once

#include <QByteArray>
#include <QString>

namespace mv {

// The type of file system a block device (or an image file) holds ("exfat", "ntfs", "vfat"), whichever
// driver mounts it: a FUSE driver mounts every format as "fuseblk", so the mount table does not tell. What
// udev recorded when it probed the device major:minor comes first, else the first sector of `device`; empty
// when neither tells (it cannot be read). Blocks while it reads.
QString blockDeviceFormat(const QString& device, unsigned major, unsigned minor);

namespace detail {
// The type a udev database record (/run/udev/data/b<major>:<minor>) names, "E:ID_FS_TYPE=exfat".
QString formatInUdevRecord(const QByteArray& record);
// The type a volume's first 512 bytes announce: exFAT and NTFS by their names at offset 3, FAT by the
// name of its kind with the boot signature. Empty for anything else.
QString formatOfBootSector(const QByteArray& sector);
} // namespace detail

} // namespace mv

/*
 * Finds a block device's file system type from udev's probe record, and reads the device's first
 * sector only when that record is missing or names no type. A source that cannot be read gives
 * empty text, which the parsers turn into an empty answer.
 */
#include "platform/BlockDeviceFormat.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr qsizetype bootSectorSize = 512;

QByteArray udevRecord(unsigned major, unsigned minor)
{
    QFile record(QStringLiteral("/run/udev/data/b%1:%2").arg(major).arg(minor));
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

// Most people may not read a drive's device, which only leaves udev's record; where they may, the sector
// says it as well. Only a device or a file is read: a FUSE source may name anything.
QByteArray bootSector(const QString& device)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat status { };
    // A FIFO or a directory returns empty here, before any open.
    if (::stat(path.constData(), &status) != 0 || !(S_ISBLK(status.st_mode) || S_ISREG(status.st_mode)))
        return {};
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return {};
    QByteArray sector(bootSectorSize, '\0');
    const ssize_t read = ::pread(descriptor, sector.data(), size_t(sector.size()), 0);
    ::close(descriptor);
    // A short read, as from an image file under 512 bytes, gives empty text rather than a partial
    // sector.
    return read == bootSectorSize ? sector : QByteArray();
}

} // namespace

namespace detail {

QString formatInUdevRecord(const QByteArray& record)
{
    static const QByteArray key = "E:ID_FS_TYPE=";
    for (const QByteArray& line : record.split('\n')) {
        if (line.startsWith(key))
            return QString::fromUtf8(line.mid(key.size()).trimmed());
    }
    return {};
}

QString formatOfBootSector(const QByteArray& sector)
{
    if (sector.size() < bootSectorSize)
        return {};
    // Eight bytes from offset 3, padded with spaces, so the comparisons below include the padding.
    const QByteArray name = sector.mid(3, 8);
    if (name == "EXFAT   ")
        return QStringLiteral("exfat");
    if (name == "NTFS    ")
        return QStringLiteral("ntfs");
    const bool signed55AA = quint8(sector[510]) == 0x55 && quint8(sector[511]) == 0xAA;
    // FAT32 names its kind at offset 82 and FAT12/16 at 54; only three letters are compared at 54,
    // so "FAT12" and "FAT16" both match.
    if (signed55AA && (sector.mid(82, 5) == "FAT32" || sector.mid(54, 3) == "FAT"))
        return QStringLiteral("vfat");
    return {};
}

} // namespace detail

QString blockDeviceFormat(const QString& device, unsigned major, unsigned minor)
{
    const QString recorded = detail::formatInUdevRecord(udevRecord(major, minor));
    // udev's answer wins even where the sector would say otherwise.
    if (!recorded.isEmpty())
        return recorded;
    return detail::formatOfBootSector(bootSector(device));
}

} // namespace mv

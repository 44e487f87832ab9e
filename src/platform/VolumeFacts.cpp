/*
 * Answers questions about the file system that holds a path. volumeFacts stats the path three ways
 * (statfs, statvfs, stat), finds its mount in /proc/self/mountinfo through mountHolding, and names
 * the volume from the links under /dev/disk. fileSystemFormat finds the same mount and reports its
 * format, which for an untyped FUSE mount means reading the device through blockDeviceFormat. Each
 * table line goes through parseMountInfoLine, which decodes its path fields with
 * unescapeMountField; link names are decoded with unescapeDiskLinkName.
 */
#include "platform/VolumeFacts.h"

#include "platform/BlockDeviceFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <limits>

namespace mv {

namespace {

struct MountEntry {
    QString mountPoint;
    QString type;
    QString source;
    unsigned major = 0;
    unsigned minor = 0;
    QString options;
};

// The mount that holds `path` (an absolute path with links resolved): of the mounts whose mount point is a
// prefix of it, one on the path's own device first, then the longest mount point, then the last listed (the
// one on top).
std::optional<MountEntry> mountHolding(const QByteArray& path, dev_t device)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<MountEntry> best;
    // Pairs compare the device match first and the length second, so {true, 1} beats {false, 6}.
    // The start value {false, -1} loses to any real mount point, and `>=` lets a later equal entry
    // replace an earlier one.
    std::pair<bool, qsizetype> bestRank { false, -1 };
    for (const QByteArray& line : table.readAll().split('\n')) {
        const std::optional<detail::MountInfoLine> parsed = detail::parseMountInfoLine(line);
        if (!parsed)
            continue;
        const QByteArray& mountPoint = parsed->mountPoint;
        // "/" is a prefix of every absolute path. Appending '/' keeps "/mnt/ab" from counting as
        // lying under "/mnt/a".
        if (mountPoint != "/" && path != mountPoint && !path.startsWith(mountPoint + '/'))
            continue;
        const MountEntry entry { QFile::decodeName(mountPoint), parsed->type,
            QFile::decodeName(parsed->source), parsed->major, parsed->minor, parsed->options };
        const std::pair rank { makedev(entry.major, entry.minor) == device, mountPoint.size() };
        if (rank >= bestRank) {
            bestRank = rank;
            best = entry;
        }
    }
    return best;
}

// The name of the link in /dev/disk/<folder> that points at the block device major:minor, decoded from
// udev's "\x20"-style escapes.
QString diskLinkFor(const QString& folder, unsigned major, unsigned minor)
{
    const QDir links(QStringLiteral("/dev/disk/") + folder);
    for (const QString& name : links.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat status { };
        // stat follows the link to the device node it names, so st_rdev is that device's number
        // and not the link's.
        if (::stat(QFile::encodeName(links.filePath(name)).constData(), &status) == 0
            && S_ISBLK(status.st_mode) && status.st_rdev == makedev(major, minor)) {
            return QFile::decodeName(detail::unescapeDiskLinkName(QFile::encodeName(name)));
        }
    }
    return {};
}

QString identityOf(const MountEntry& mount, const struct statfs& fileSystem)
{
    const QString uuid = diskLinkFor(QStringLiteral("by-uuid"), mount.major, mount.minor);
    if (!uuid.isEmpty())
        return QStringLiteral("uuid:") + uuid.toUpper();
    // Both halves of the file-system id are checked, so an all-zero id falls through to the device
    // numbers.
    const int* halves = fileSystem.f_fsid.__val;
    if (halves[0] != 0 || halves[1] != 0)
        return QStringLiteral("fsid:%1:%2").arg(halves[0]).arg(halves[1]);
    return QStringLiteral("dev:%1:%2").arg(mount.major).arg(mount.minor);
}

// A FUSE driver without a subtype names only FUSE; what it mounts (a device, or an image file) says the rest.
QString formatOf(const MountEntry& mount)
{
    // Plain "fuse" or "fuseblk" does not say what is mounted, so the source device or image is
    // inspected.
    if (mount.type == QLatin1String("fuseblk") || mount.type == QLatin1String("fuse"))
        return blockDeviceFormat(mount.source, mount.major, mount.minor);
    if (mount.type.startsWith(QLatin1String("fuse.")) || mount.type.startsWith(QLatin1String("fuseblk.")))
        return mount.type.section(u'.', 1);
    return mount.type;
}

std::optional<qint64> availableBytes(const struct statvfs& status)
{
    unsigned long long product = 0;
    // A product that overflows, or that exceeds qint64, is clamped to the largest qint64 instead
    // of failing. For example, 1000 free blocks of 4096 bytes give 4,096,000.
    if (__builtin_mul_overflow(status.f_bavail, status.f_frsize, &product)
        || product > quint64(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (product == 0)
        return std::nullopt;
    return qint64(product);
}

} // namespace

namespace detail {
std::optional<MountInfoLine> parseMountInfoLine(const QByteArray& line)
{
    // Fields: id, parent id, major:minor, root, mount point, options, optional fields..., "-", type, source,
    // super options.
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf("-");
    const QList<QByteArray> numbers = fields.value(2).split(':');
    // Six fields must come before "-": id, parent, major:minor, root, mount point and options. In
    // "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw", the separator is at index 7. The type must
    // exist; a missing source or missing super options become empty through value().
    if (separator < 6 || separator + 1 >= fields.size() || numbers.size() != 2)
        return std::nullopt;
    return MountInfoLine { unescapeMountField(fields[4]), QString::fromUtf8(fields[separator + 1]),
        unescapeMountField(fields.value(separator + 2)), numbers[0].toUInt(), numbers[1].toUInt(),
        QString::fromUtf8(fields.value(separator + 3)) };
}

QByteArray unescapeDiskLinkName(const QByteArray& name)
{
    QByteArray decoded;
    decoded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        bool ok = false;
        const int value = name.mid(i + 2, 2).toInt(&ok, 16);
        // `i + 3 < size` guarantees both hex digits exist. For example, "a\x20b" decodes to "a b",
        // and a "\x" without two hex digits is kept as written.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && ok) {
            decoded.append(char(value));
            i += 3;
        } else {
            decoded.append(name[i]);
        }
    }
    return decoded;
}

QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
        // Three octal digits give one byte: "\040" is (0<<6)|(4<<3)|0 = 32, a space. A backslash
        // not followed by three octal digits is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            decoded.append(
                char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            decoded.append(field[i]);
        }
    }
    return decoded;
}
} // namespace detail

std::optional<VolumeFacts> volumeFacts(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(path);
    struct statfs fileSystem { };
    struct statvfs usage { };
    struct stat file { };
    if (::statfs(encoded.constData(), &fileSystem) != 0 || ::statvfs(encoded.constData(), &usage) != 0
        || ::stat(encoded.constData(), &file) != 0)
        return std::nullopt;
    // The canonical path has its links resolved, so the prefix match sees the real location. The
    // device from stat prefers a mount on that device when several prefixes match.
    const auto mount = mountHolding(QFile::encodeName(QFileInfo(path).canonicalFilePath()), file.st_dev);
    if (!mount)
        return std::nullopt;

    VolumeFacts facts;
    facts.identity = identityOf(*mount, fileSystem);
    facts.name = diskLinkFor(QStringLiteral("by-label"), mount->major, mount->minor);
    // fileName() of "/" is empty, hence the separate case for the root.
    if (facts.name.isEmpty())
        facts.name = mount->mountPoint == QStringLiteral("/") ? mount->mountPoint
                                                              : QFileInfo(mount->mountPoint).fileName();
    facts.fileSystemType = mount->type;
    facts.mountPoint = mount->mountPoint;
    facts.options = mount->options;
    // The read-only flag comes from statvfs, not from the mount options text.
    facts.isReadOnly = (usage.f_flag & ST_RDONLY) != 0;
    facts.availableBytes = availableBytes(usage);
    return facts;
}

QString fileSystemFormat(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat file { };
    // stat here only confirms that the path exists and supplies its device for the mount ranking.
    if (path.isEmpty() || ::stat(encoded.constData(), &file) != 0)
        return {};
    const auto mount = mountHolding(QFile::encodeName(QFileInfo(path).canonicalFilePath()), file.st_dev);
    return mount ? formatOf(*mount) : QString();
}

} // namespace mv

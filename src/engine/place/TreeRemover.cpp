#include "engine/place/TreeRemover.h"

#include <QByteArray>
#include <QFile>

#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace mv::TreeRemover {
namespace {

QString failure(int error, const QByteArray& path)
{
    return QStringLiteral("%1 (%2)").arg(
        QString::fromStdString(std::generic_category().message(error)), QFile::decodeName(path));
}

// The names in the folder open at `folder`, with whether each is a real folder (never a link to one). The
// whole listing is read before anything is removed, since removing entries while reading a folder may make
// some file systems skip entries.
struct Entry {
    QByteArray name;
    bool isFolder = false;
};

std::expected<std::vector<Entry>, QString> list(int folder, const QByteArray& path)
{
    const int listingFd = dup(folder);
    if (listingFd < 0)
        return std::unexpected(failure(errno, path));
    DIR* dir = fdopendir(listingFd);
    if (!dir) {
        const int error = errno;
        close(listingFd);
        return std::unexpected(failure(error, path));
    }
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status { };
            isFolder = fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(status.st_mode);
        }
        entries.push_back({ name, isFolder });
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    if (error != 0)
        return std::unexpected(failure(error, path));
    return entries;
}

// Which mount a folder belongs to. A bind mount of a folder of the same file system has the same device
// number, so the mount's own id is compared where the kernel gives it.
struct Mount {
    dev_t device = 0;
    std::optional<quint64> id;
    bool operator==(const Mount&) const = default;
};

std::optional<Mount> mountOf(int folder)
{
    struct statx status { };
    if (statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0)
        return std::nullopt;
    Mount mount { makedev(status.stx_dev_major, status.stx_dev_minor), std::nullopt };
    if (status.stx_mask & STATX_MNT_ID)
        mount.id = status.stx_mnt_id;
    return mount;
}

// Lets the owner remove entries from the folder open at `folder`: a copy keeps the modes of its source,
// and read-only folders (a module cache, say) would otherwise stop every removal of it. The folder is
// about to go, and the change goes through the open descriptor, never through a name or a link.
void allowRemovingEntries(int folder)
{
    constexpr mode_t needed = S_IWUSR | S_IXUSR;
    struct stat status { };
    if (fstat(folder, &status) == 0 && (status.st_mode & needed) != needed && status.st_uid == geteuid())
        fchmod(folder, (status.st_mode & 07777) | needed);
}

std::expected<void, QString> empty(int folder, const QByteArray& path, const Mount& mount);

// Removes the entries of the folder open at `folder`, stopping at the first that cannot be removed.
std::expected<void, QString> removeEntries(int folder, const QByteArray& path, const Mount& mount)
{
    const std::expected<std::vector<Entry>, QString> entries = list(folder, path);
    if (!entries)
        return std::unexpected(entries.error());
    for (const Entry& entry : *entries) {
        const QByteArray entryPath = path + '/' + entry.name;
        if (!entry.isFolder) {
            if (unlinkat(folder, entry.name.constData(), 0) != 0)
                return std::unexpected(failure(errno, entryPath));
            continue;
        }
        const int child
            = openat(folder, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            return std::unexpected(failure(errno, entryPath));
        if (mountOf(child) != mount) {
            close(child);
            return std::unexpected(
                QStringLiteral("Another file system is mounted there and was left as it is (%1)")
                    .arg(QFile::decodeName(entryPath)));
        }
        if (const std::expected<void, QString> emptied = empty(child, entryPath, mount); !emptied)
            return emptied;
        if (unlinkat(folder, entry.name.constData(), AT_REMOVEDIR) != 0)
            return std::unexpected(failure(errno, entryPath));
    }
    return {};
}

// Empties the folder open at `folder` (whose path is `path`, for messages); closes `folder`. Never leaves
// `mount`: a folder inside on which something else is mounted is left as it is, and the removal stops there.
std::expected<void, QString> empty(int folder, const QByteArray& path, const Mount& mount)
{
    allowRemovingEntries(folder);
    const std::expected<void, QString> emptied = removeEntries(folder, path, mount);
    close(folder);
    return emptied;
}

} // namespace

std::expected<void, QString> removeAt(
    int folder, const QByteArray& name, const QString& path, const std::optional<FolderIdentity>& only)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QString another
        = QStringLiteral("another folder than the one to remove stands there (%1)").arg(path);
    struct stat status { };
    if (fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(failure(errno, encoded));
    if (only && !(S_ISDIR(status.st_mode) && FolderIdentity::of(status) == *only))
        return std::unexpected(another);
    if (!S_ISDIR(status.st_mode)) {
        if (unlinkat(folder, name.constData(), 0) != 0)
            return std::unexpected(failure(errno, encoded));
        return {};
    }
    const int child = openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return std::unexpected(failure(errno, encoded));
    if (only && FolderIdentity::ofOpen(child) != only) {
        close(child);
        return std::unexpected(another);
    }
    const std::optional<Mount> mount = mountOf(child);
    if (!mount) {
        const int error = errno;
        close(child);
        return std::unexpected(failure(error, encoded));
    }
    if (const std::expected<void, QString> emptied = empty(child, encoded, *mount); !emptied)
        return emptied;
    if (unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
        return std::unexpected(failure(errno, encoded));
    return {};
}

std::expected<void, QString> remove(const QString& path)
{
    QByteArray encoded = QFile::encodeName(path);
    while (encoded.size() > 1 && encoded.endsWith('/'))
        encoded.chop(1);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".")
        : slash == 0                    ? QByteArray("/")
                                        : encoded.left(slash);
    const int folder = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::unexpected(failure(errno, encoded));
    const std::expected<void, QString> removed = removeAt(folder, encoded.sliced(slash + 1), path);
    close(folder);
    return removed;
}

} // namespace mv::TreeRemover

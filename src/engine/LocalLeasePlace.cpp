#include "engine/LocalLeasePlace.h"

#include "engine/LeaseFile.h"
#include "engine/RemovalRights.h"
#include "platform/FileDescriptor.h"

#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// More than a mark or an owner file ever holds.
constexpr qsizetype readLimit = 4096;

// What this program writes in the folder: readable by all who may write there.
constexpr mode_t readableByAll = 0644;

QString errorText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

bool isMarkOf(const QByteArray& content, const QString& hold)
{
    const std::optional<LeaseFile::Holder> holder = LeaseFile::parse(content);
    return holder && holder->hold == hold;
}

// The content of an open regular file; none for anything else.
std::optional<QByteArray> readOpen(int descriptor)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    QByteArray content(readLimit, Qt::Uninitialized);
    const ssize_t length = ::pread(descriptor, content.data(), size_t(content.size()), 0);
    if (length < 0)
        return std::nullopt;
    content.truncate(length);
    return content;
}

} // namespace

LocalLeasePlace::LocalLeasePlace(QString folder)
    : m_folder(std::move(folder))
{
}

// Written whole beside it, then linked into place: link() makes the name only where nothing stands, even
// a dangling link, so a reader never finds it half written. Where the file system has no hard links
// (exFAT, many shares), it is created in place, where nothing stands, and written at once.
LeasePlace::Standing LocalLeasePlace::create(const QString& name, const QByteArray& content)
{
    const QString whole = name + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
    if (const std::optional<QString> failure = writeNew(whole, content))
        return Standing::failedWith(*failure);
    const int linked = ::link(encoded(whole).constData(), encoded(name).constData());
    const int error = errno;
    ::unlink(encoded(whole).constData());
    if (linked == 0)
        return { Standing::Kind::made, {}, {} };
    if (error == EEXIST)
        return read(name);
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK && error != EXDEV)
        return Standing::failedWith(errorText(error));
    if (const std::optional<QString> failure = writeNew(name, content))
        return errno == EEXIST ? read(name) : Standing::failedWith(*failure);
    return { Standing::Kind::made, {}, {} };
}

LeasePlace::SetAside LocalLeasePlace::setAside(
    const QString& name, const QByteArray& seen, const QString& hold)
{
    const QByteArray path = encoded(name);
    const QByteArray aside = encoded(name + QStringLiteral(".aside-") + hold);
    if (::rename(path.constData(), aside.constData()) != 0) {
        if (errno == ENOENT)
            return SetAside::removed;
        return errno == EPERM || errno == EACCES ? SetAside::refused : SetAside::kept;
    }
    const Standing moved = read(name + QStringLiteral(".aside-") + hold);
    const bool same = (moved.kind == Standing::Kind::file || moved.kind == Standing::Kind::unreadable)
        && moved.content == seen;
    // Written again since it was judged: back where it was, unless a new one stands there already.
    if (!same)
        ::link(aside.constData(), path.constData());
    ::unlink(aside.constData());
    return same ? SetAside::removed : SetAside::kept;
}

bool LocalLeasePlace::replace(const QString& name, const QByteArray& content, const QString& hold)
{
    const QString temporary = name + QStringLiteral(".new-") + hold;
    if (writeNew(temporary, content))
        return false;
    if (::rename(encoded(temporary).constData(), encoded(name).constData()) == 0)
        return true;
    ::unlink(encoded(temporary).constData());
    return false;
}

LeasePlace::Rewritten LocalLeasePlace::rewrite(
    const QString& name, const QString& hold, const QByteArray& content)
{
    const FileDescriptor file(
        ::open(encoded(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT || errno == ELOOP ? Rewritten::lost : Rewritten::failed;
    const std::optional<QByteArray> current = readOpen(file.get());
    if (!current)
        return Rewritten::lost;
    if (!isMarkOf(*current, hold))
        return Rewritten::lost;
    if (::pwrite(file.get(), content.constData(), size_t(content.size()), 0) != content.size()
        || ::ftruncate(file.get(), content.size()) != 0)
        return Rewritten::failed;
    return Rewritten::written;
}

LeasePlace::Removal LocalLeasePlace::remove(const QString& name, const QString& hold)
{
    const Standing standing = read(name);
    if (standing.kind == Standing::Kind::failed)
        return Removal::failed;
    if (standing.kind != Standing::Kind::file || !isMarkOf(standing.content, hold))
        return Removal::lost;
    const QByteArray folder = QFile::encodeName(m_folder);
    struct stat times { };
    const bool known = ::stat(folder.constData(), &times) == 0;
    ::unlink(encoded(name).constData());
    const timespec kept[2] = { times.st_atim, times.st_mtim };
    if (known)
        ::utimensat(AT_FDCWD, folder.constData(), kept, 0);
    return Removal::removed;
}

std::optional<LeasePlace::Owners> LocalLeasePlace::owners(const QString& name)
{
    struct stat file { };
    struct stat folder { };
    if (::lstat(encoded(name).constData(), &file) != 0
        || ::stat(QFile::encodeName(m_folder).constData(), &folder) != 0)
        return std::nullopt;
    return RemovalRights::of(file, folder);
}

// Creates `name` where nothing stands and writes `content` into it; why not, with errno set. Readable by
// all, whatever the umask.
std::optional<QString> LocalLeasePlace::writeNew(const QString& name, const QByteArray& content) const
{
    const QByteArray path = encoded(name);
    const FileDescriptor file(
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, readableByAll));
    if (file.get() < 0)
        return errorText(errno);
    // A drive formatted for other systems keeps no modes, and refuses to be given one: its files are all
    // readable alike.
    ::fchmod(file.get(), readableByAll);
    if (::write(file.get(), content.constData(), size_t(content.size())) == content.size())
        return std::nullopt;
    const int error = errno;
    ::unlink(path.constData());
    errno = error;
    return errorText(error);
}

// A file this user may not read is told by what a look at it shows: its inode, its size and the time it was
// last written, which its writer changes with each beat and setting it aside does not.
LeasePlace::Standing LocalLeasePlace::unreadable(const QString& name) const
{
    struct stat status { };
    if (::lstat(encoded(name).constData(), &status) != 0)
        return errno == ENOENT ? Standing { Standing::Kind::gone, {}, {} }
                               : Standing::failedWith(errorText(errno));
    if (!S_ISREG(status.st_mode))
        return { Standing::Kind::other, {}, {} };
    const QByteArray seen = "unreadable inode=" + QByteArray::number(quint64(status.st_ino))
        + " size=" + QByteArray::number(qint64(status.st_size))
        + " written=" + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_mtim.tv_nsec));
    return { Standing::Kind::unreadable, seen, {} };
}

LeasePlace::Standing LocalLeasePlace::read(const QString& name) const
{
    const FileDescriptor file(
        ::open(encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return { Standing::Kind::gone, {}, {} };
        if (errno == ELOOP)
            return { Standing::Kind::other, {}, {} };
        if (errno == EACCES)
            return unreadable(name);
        return Standing::failedWith(errorText(errno));
    }
    const std::optional<QByteArray> content = readOpen(file.get());
    if (!content)
        return { Standing::Kind::other, {}, {} };
    return { Standing::Kind::file, *content, {} };
}

} // namespace mv

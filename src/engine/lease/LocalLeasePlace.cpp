#include "engine/lease/LocalLeasePlace.h"

#include "engine/lease/LeaseFile.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "platform/FileDescriptor.h"

#include <QFile>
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

bool isMarkOf(const QByteArray& content, const QString& token)
{
    const std::optional<LeaseFile::Record> record = LeaseFile::parse(content);
    return record && record->token == token;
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

// Creates `name` in the folder open at `folder` where nothing stands and writes `content` into it; why not,
// with errno set. Readable by all, whatever the umask.
std::optional<QString> writeNew(int folder, const QByteArray& name, const QByteArray& content)
{
    const FileDescriptor file(::openat(
        folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, readableByAll));
    if (file.get() < 0)
        return errorText(errno);
    // A drive formatted for other systems keeps no modes, and refuses to be given one: its files are all
    // readable alike.
    ::fchmod(file.get(), readableByAll);
    if (::write(file.get(), content.constData(), size_t(content.size())) == content.size())
        return std::nullopt;
    const int error = errno;
    ::unlinkat(folder, name.constData(), 0);
    errno = error;
    return errorText(error);
}

// A file this user may not read is told by what a look at it shows: its inode, its size and the time it was
// last written, which its writer changes with each beat and setting it aside does not.
LeasePlace::Entry unreadable(int folder, const QByteArray& name)
{
    using Entry = LeasePlace::Entry;
    struct stat status { };
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry { Entry::Kind::gone, {}, {} } : Entry::failedWith(errorText(errno));
    if (!S_ISREG(status.st_mode))
        return { Entry::Kind::other, {}, {} };
    const QByteArray seen = "unreadable inode=" + QByteArray::number(quint64(status.st_ino))
        + " size=" + QByteArray::number(qint64(status.st_size))
        + " written=" + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_mtim.tv_nsec));
    return { Entry::Kind::unreadable, seen, {} };
}

// What stands at `name` in the folder open at `folder`, read only when it is a file itself.
LeasePlace::Entry read(int folder, const QByteArray& name)
{
    using Entry = LeasePlace::Entry;
    const FileDescriptor file(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return { Entry::Kind::gone, {}, {} };
        if (errno == ELOOP)
            return { Entry::Kind::other, {}, {} };
        if (errno == EACCES)
            return unreadable(folder, name);
        return Entry::failedWith(errorText(errno));
    }
    const std::optional<QByteArray> content = readOpen(file.get());
    if (!content)
        return { Entry::Kind::other, {}, {} };
    return { Entry::Kind::file, *content, {} };
}

} // namespace

LocalLeasePlace::LocalLeasePlace(QString folder)
    : m_folder(std::move(folder))
{
}

int LocalLeasePlace::opened()
{
    if (m_opened.get() < 0)
        m_opened = FolderWalk::start(m_folder);
    return m_opened.get();
}

// Written whole beside it, then linked into place: link() makes the name only where nothing stands, even
// a dangling link, so a reader never finds it half written. Where the file system has no hard links
// (exFAT, many shares), it is created in place, where nothing stands, and written at once.
LeasePlace::Entry LocalLeasePlace::create(const QString& name, const QByteArray& content)
{
    const int folder = opened();
    if (folder < 0)
        return Entry::failedWith(errorText(errno));
    const QByteArray whole
        = QFile::encodeName(name + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128));
    const QByteArray made = QFile::encodeName(name);
    if (const std::optional<QString> failure = writeNew(folder, whole, content))
        return Entry::failedWith(*failure);
    const int linked = ::linkat(folder, whole.constData(), folder, made.constData(), 0);
    const int error = errno;
    ::unlinkat(folder, whole.constData(), 0);
    if (linked == 0)
        return { Entry::Kind::made, {}, {} };
    if (error == EEXIST)
        return read(folder, made);
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK && error != EXDEV)
        return Entry::failedWith(errorText(error));
    if (const std::optional<QString> failure = writeNew(folder, made, content))
        return errno == EEXIST ? read(folder, made) : Entry::failedWith(*failure);
    return { Entry::Kind::made, {}, {} };
}

LeasePlace::StaleRemovalOutcome LocalLeasePlace::removeStale(
    const QString& name, const QByteArray& seen, const QString& token)
{
    const int folder = opened();
    const QByteArray path = QFile::encodeName(name);
    const QByteArray aside = QFile::encodeName(name + QStringLiteral(".aside-") + token);
    if (folder < 0 || ::renameat(folder, path.constData(), folder, aside.constData()) != 0) {
        if (errno == ENOENT)
            return StaleRemovalOutcome::removed;
        return errno == EPERM || errno == EACCES ? StaleRemovalOutcome::refused : StaleRemovalOutcome::kept;
    }
    const Entry moved = read(folder, aside);
    const bool same
        = (moved.kind == Entry::Kind::file || moved.kind == Entry::Kind::unreadable) && moved.content == seen;
    // Written again since it was judged: back where it was, unless a new one stands there already.
    if (!same)
        ::linkat(folder, aside.constData(), folder, path.constData(), 0);
    ::unlinkat(folder, aside.constData(), 0);
    return same ? StaleRemovalOutcome::removed : StaleRemovalOutcome::kept;
}

bool LocalLeasePlace::replace(const QString& name, const QByteArray& content, const QString& token)
{
    const int folder = opened();
    const QByteArray path = QFile::encodeName(name);
    // Another user's file, even one that names nobody, is theirs: the person is told whose it is instead.
    struct stat status { };
    if (folder < 0 || ::fstatat(folder, path.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    const QByteArray temporary = QFile::encodeName(name + QStringLiteral(".new-") + token);
    if (writeNew(folder, temporary, content))
        return false;
    if (::renameat(folder, temporary.constData(), folder, path.constData()) == 0)
        return true;
    ::unlinkat(folder, temporary.constData(), 0);
    return false;
}

LeasePlace::RewriteOutcome LocalLeasePlace::rewrite(
    const QString& name, const QString& token, const QByteArray& content)
{
    const int folder = opened();
    if (folder < 0)
        return RewriteOutcome::failed;
    const FileDescriptor file(
        ::openat(folder, QFile::encodeName(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT || errno == ELOOP ? RewriteOutcome::lost : RewriteOutcome::failed;
    const std::optional<QByteArray> current = readOpen(file.get());
    if (!current)
        return RewriteOutcome::lost;
    if (!isMarkOf(*current, token))
        return RewriteOutcome::lost;
    if (::pwrite(file.get(), content.constData(), size_t(content.size()), 0) != content.size()
        || ::ftruncate(file.get(), content.size()) != 0)
        return RewriteOutcome::failed;
    return RewriteOutcome::written;
}

LeasePlace::RemovalOutcome LocalLeasePlace::remove(const QString& name, const QString& token)
{
    const int folder = opened();
    if (folder < 0)
        return RemovalOutcome::failed;
    const QByteArray path = QFile::encodeName(name);
    const Entry entry = read(folder, path);
    if (entry.kind == Entry::Kind::failed)
        return RemovalOutcome::failed;
    if (entry.kind != Entry::Kind::file || !isMarkOf(entry.content, token))
        return RemovalOutcome::lost;
    struct stat times { };
    const bool known = ::fstat(folder, &times) == 0;
    ::unlinkat(folder, path.constData(), 0);
    const timespec kept[2] = { times.st_atim, times.st_mtim };
    if (known)
        ::futimens(folder, kept);
    return RemovalOutcome::removed;
}

std::optional<LeasePlace::Owners> LocalLeasePlace::owners(const QString& name)
{
    const int folder = opened();
    struct stat file { };
    struct stat holding { };
    if (folder < 0 || ::fstatat(folder, QFile::encodeName(name).constData(), &file, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstat(folder, &holding) != 0)
        return std::nullopt;
    return RemovalRights::of(file, holding);
}

} // namespace mv

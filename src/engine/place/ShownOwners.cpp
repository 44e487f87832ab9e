#include "engine/place/ShownOwners.h"

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::ShownOwners {

namespace {

// The owner the volume shows of a file made in `folder`; none when no file can be made there.
std::optional<uid_t> ownerOfAFileMadeIn(int folder)
{
    // A file without a name leaves nothing behind, whatever happens next.
    const FileDescriptor unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    struct stat status { };
    if (unnamed.get() >= 0)
        return ::fstat(unnamed.get(), &status) == 0 ? std::optional(status.st_uid) : std::nullopt;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return std::nullopt;
    // A share's file system may have no unnamed files: a name nobody can guess, gone at once.
    const QByteArray name
        = ".marrowVale-owner-probe-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const FileDescriptor named(
        ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (named.get() < 0)
        return std::nullopt;
    const bool seen = ::fstat(named.get(), &status) == 0;
    ::unlinkat(folder, name.constData(), 0);
    return seen ? std::optional(status.st_uid) : std::nullopt;
}

} // namespace

std::optional<bool> foundIn(int folder)
{
    const std::optional<uid_t> owner = ownerOfAFileMadeIn(folder);
    return owner ? std::optional(*owner == ::geteuid()) : std::nullopt;
}

} // namespace mv::ShownOwners

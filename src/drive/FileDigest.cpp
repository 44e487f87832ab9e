#include "drive/FileDigest.h"

#include "platform/FileDescriptor.h"
#include "platform/Md5.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::GoogleDriveEngine {

namespace {

constexpr size_t chunkSize = 1024 * 1024;

// Opens without following a link and without waiting for a writer on a FIFO; only a regular file is kept.
FileDescriptor openRegularFile(const QByteArray& path)
{
    FileDescriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

} // namespace

std::optional<QString> md5(const QByteArray& path)
{
    const FileDescriptor file = openRegularFile(path);
    if (file.get() < 0)
        return std::nullopt;
    Md5 digest;
    if (digest.isBroken())
        return std::nullopt;

    // Hashing many small files must not allocate a megabyte for each.
    thread_local const std::unique_ptr<char[]> buffer(new char[chunkSize]);
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.get(), chunkSize);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        digest.add(buffer.get(), size_t(count));
    }
    return digest.hex();
}

} // namespace mv::GoogleDriveEngine

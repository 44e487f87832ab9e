#include "platform/OwnFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace mv::OwnFile {

namespace {

const QString linkReason = QStringLiteral("it is a link");
const QString notRegularReason = QStringLiteral("it is not a regular file");

} // namespace

bool Failure::missing() const
{
    return error == ENOENT || error == ENOTDIR;
}

std::expected<FileDescriptor, Failure> open(const QString& path, int flags, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor file(::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (file.get() < 0) {
        const int error = errno;
        // O_NOFOLLOW's refusal reads "Too many levels of symbolic links" and a pipe without a reader's
        // "No such device or address": a person is told what is there.
        if (const std::optional<QString> there = problemReplacing(path); there)
            return std::unexpected(Failure { error, *there });
        return std::unexpected(Failure { error, QString::fromLocal8Bit(std::strerror(error)) });
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0) {
        const int error = errno;
        return std::unexpected(Failure { error, QString::fromLocal8Bit(std::strerror(error)) });
    }
    if (S_ISDIR(info.st_mode))
        return std::unexpected(Failure { EISDIR, QString::fromLocal8Bit(std::strerror(EISDIR)) });
    if (!S_ISREG(info.st_mode))
        return std::unexpected(Failure { 0, notRegularReason });
    // Reads and writes of a regular file wait as they should.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::optional<QString> problemReplacing(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    return S_ISLNK(info.st_mode) ? linkReason : notRegularReason;
}

} // namespace mv::OwnFile

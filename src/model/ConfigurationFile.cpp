/*
 * Reads the configuration document and keeps copies of it beside itself. `read` opens the path
 * through OwnFile, reads it to the end and stamps it from the same open descriptor. `stampOf`
 * stamps the path itself with lstat, so a caller can compare a later stamp with the one `read`
 * gave to tell whether the file changed. `keepCopy` writes a new owner-only file and tries
 * numbered names until one is free.
 */
#include "model/ConfigurationFile.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::ConfigurationFile {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One write may take fewer bytes than asked, so this loops until all are written and retries calls
// cut short by a signal.
bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing would otherwise leave errno unset, and the caller reports
            // errno.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

Contents unreadable(const QString& problem)
{
    return { Contents::State::unreadable, {}, problem, std::nullopt };
}

Stamp stampOf(const struct stat& info)
{
    // The time is in whole nanoseconds: 2 s and 5 ns make 2000000005.
    return { quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec };
}

// Keeps `bytes` in a new owner-only file in `folder` named by `pattern` ("%1": the time in whole Unix
// seconds, "%2": "" or "-2", "-3" … for a name already taken).
std::expected<QString, QString> keepCopy(
    const QString& folder, const QByteArray& bytes, const QDateTime& now, const QString& pattern)
{
    const QString stamp = QString::number(now.toSecsSinceEpoch());
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        // The first attempt gets no suffix and later ones get "-2" to "-1000", so a second allows
        // at most 1000 copies.
        const QString suffix = attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt);
        const QString path = QDir(folder).filePath(pattern.arg(stamp, suffix));
        const QByteArray name = QFile::encodeName(path);
        // O_EXCL makes the open fail with EEXIST instead of replacing a file already there.
        const FileDescriptor copy(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (copy.get() < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(systemError(errno));
        }
        if (!writeAll(copy.get(), bytes) || ::fsync(copy.get()) != 0) {
            // Taken before unlink, which may change errno.
            const QString problem = systemError(errno);
            ::unlink(name.constData());
            return std::unexpected(problem);
        }
        return path;
    }
    return std::unexpected(QStringLiteral("too many copies were already kept in the same second"));
}

} // namespace

std::optional<Stamp> stampOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

Contents read(const QString& path)
{
    // Not through a link, and not from a pipe, which could hold the launch forever.
    const auto file = OwnFile::open(path, O_RDONLY);
    if (!file) {
        // A path through something that is not a folder cannot hold a file either: a support folder that
        // could not be made leaves no document behind it to protect.
        if (file.error().missing())
            return {};
        return unreadable(file.error().reason);
    }
    struct stat info { };
    if (::fstat(file->get(), &info) != 0)
        return unreadable(systemError(errno));

    QByteArray bytes;
    // Only a hint: reading goes on until read returns 0, whatever the size said.
    bytes.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file->get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(systemError(errno));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    // The stamp comes from fstat on the descriptor that was read, not from the path.
    return { Contents::State::read, bytes, {}, stampOf(info) };
}

std::expected<QString, QString> keepCorruptCopy(
    const QString& folder, const QByteArray& bytes, const QDateTime& now)
{
    return keepCopy(folder, bytes, now, QStringLiteral("config.corrupt-%1%2.json"));
}

std::expected<QString, QString> keepEditedCopy(
    const QString& folder, const QByteArray& bytes, const QDateTime& now)
{
    return keepCopy(folder, bytes, now, QStringLiteral("config.json.edited-%1%2"));
}

} // namespace mv::ConfigurationFile

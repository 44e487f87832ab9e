#include "engine/versions/SnapshotOrder.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace mv::SnapshotOrder {

namespace {

// Far more than any retention keeps; a record larger than this is not ours.
constexpr qsizetype largestRecord = 1 << 20;

QString errorText()
{
    return QString::fromLocal8Bit(::strerror(errno));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

} // namespace

QStringList read(int record)
{
    QByteArray bytes(largestRecord, Qt::Uninitialized);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const ssize_t got = ::read(record, bytes.data() + read, size_t(bytes.size() - read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        read += got;
    }
    return QString::fromUtf8(bytes.first(read)).split(u'\n', Qt::SkipEmptyParts);
}

std::expected<void, QString> write(int folder, const QStringList& names)
{
    const QByteArray bytes = names.isEmpty() ? QByteArray() : names.join(u'\n').toUtf8() + '\n';
    // What an earlier write left behind goes first; whatever stands there is never written through.
    if (::unlinkat(folder, partFileName, 0) != 0 && errno != ENOENT)
        return std::unexpected(errorText());
    {
        const FileDescriptor file(
            ::openat(folder, partFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return std::unexpected(errorText());
        if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
            const QString problem = errorText();
            ::unlinkat(folder, partFileName, 0);
            return std::unexpected(problem);
        }
    }
    if (::renameat(folder, partFileName, folder, recordFileName) != 0) {
        const QString problem = errorText();
        ::unlinkat(folder, partFileName, 0);
        return std::unexpected(problem);
    }
    // The rename reaches the disk with the folder's own entries. Some file systems (network shares among
    // them) cannot sync a folder; the record is in place all the same.
    ::fsync(folder);
    return {};
}

} // namespace mv::SnapshotOrder

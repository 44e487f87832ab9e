#include "engine/SnapshotOrder.h"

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

QByteArray pathOf(const QString& folder, const char* name)
{
    return QFile::encodeName(folder + u'/' + QLatin1String(name));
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

// The rename that puts a new record in place reaches the disk with the folder's own entries. Some file
// systems (network shares among them) cannot sync a folder; the record is in place all the same.
void syncFolder(const QString& folder)
{
    const FileDescriptor directory(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}

} // namespace

QStringList read(const QString& folder)
{
    const FileDescriptor record(
        ::open(pathOf(folder, recordFileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (record.get() < 0)
        return {};
    // Not blocking: a pipe in the record's place reads as empty.
    QFile file;
    if (!file.open(record.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return QString::fromUtf8(file.read(largestRecord)).split(u'\n', Qt::SkipEmptyParts);
}

std::expected<void, QString> append(
    const QString& folder, const QString& name, const std::function<bool(const QString&)>& gone)
{
    QStringList names = read(folder);
    names.removeIf([&](const QString& recorded) { return recorded == name || gone(recorded); });
    names.append(name);
    const QByteArray bytes = names.join(u'\n').toUtf8() + '\n';

    static constexpr char partName[] = ".marrowVale-finished.new";
    const QByteArray part = pathOf(folder, partName);
    // What an earlier write left behind goes first; whatever stands there is never written through.
    if (::unlink(part.constData()) != 0 && errno != ENOENT)
        return std::unexpected(errorText());
    {
        const FileDescriptor file(
            ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return std::unexpected(errorText());
        if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
            const QString problem = errorText();
            ::unlink(part.constData());
            return std::unexpected(problem);
        }
    }
    if (::rename(part.constData(), pathOf(folder, recordFileName).constData()) != 0) {
        const QString problem = errorText();
        ::unlink(part.constData());
        return std::unexpected(problem);
    }
    syncFolder(folder);
    return {};
}

} // namespace mv::SnapshotOrder

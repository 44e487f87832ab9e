#include "model/AtomicFile.h"

#include "model/FileSystemError.h"
#include "platform/OwnFile.h"

#include <QDir>
#include <QSaveFile>

namespace mv::AtomicFile {

namespace {

FileSystemError notWritten(const QString& path, const QString& reason)
{
    return FileSystemError(
        QStringLiteral("“%1” could not be written: %2.").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Permissions are set on the temporary file before any byte is in it. The bytes are flushed before the
    // commit: a commit does not look at a failed last flush (a full disk) and would put an empty or
    // shortened file in place of the old one.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.flush() && file.commit();
    if (!written)
        throw notWritten(path, file.errorString());
}

void writeOwn(const QString& path, const QByteArray& bytes)
{
    // The save file would write to a link's target. In a folder that is the user's alone nothing else can
    // put a link there between this look and the write.
    if (const std::optional<QString> problem = OwnFile::problemReplacing(path))
        throw notWritten(path, *problem);
    write(path, bytes);
}

} // namespace mv::AtomicFile

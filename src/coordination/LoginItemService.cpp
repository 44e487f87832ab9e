/*
 * Turns the autostart entry on and off. setEnabled reads the entry through isEnabled first and
 * writes or removes it only when the wish differs, so a call that changes nothing touches no file.
 * Registering makes the entry's folder, then writes an entry naming this program's own executable
 * path.
 */
#include "coordination/LoginItemService.h"

#include "model/AtomicFile.h"
#include "model/FileSystemError.h"
#include "platform/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace mv::LoginItemService {

namespace {

// Entries are a few hundred bytes; anything much larger is not one we could have written.
constexpr qint64 largestEntry = 64 * 1024;

QString program()
{
    return QCoreApplication::applicationFilePath();
}

std::expected<void, QString> registerProgram()
{
    const QString path = AutostartEntry::path();
    const QString folder = QFileInfo(path).path();
    std::error_code failure;
    // create_directories reports through `failure` instead of throwing, and succeeds when the
    // folder already exists; a folder that cannot be made is reported before any write is tried.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), failure);
    if (failure)
        return std::unexpected(FileSystemError::folderNotCreated(
            QDir::toNativeSeparators(folder), QString::fromLocal8Bit(failure.message()))
                                   .description());
    try {
        AtomicFile::write(path, AutostartEntry::compose(program()));
    } catch (const FileSystemError& error) {
        return std::unexpected(error.description());
    }
    return {};
}

std::expected<void, QString> unregisterProgram()
{
    // Reached only when isEnabled found an entry for this program, so a failed remove leaves that
    // entry in place.
    QFile entry(AutostartEntry::path());
    if (!entry.remove())
        return std::unexpected(QStringLiteral("“%1” could not be removed: %2.")
                                   .arg(QDir::toNativeSeparators(entry.fileName()), entry.errorString()));
    return {};
}

} // namespace

bool isEnabled()
{
    QFile entry(AutostartEntry::path());
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // At most largestEntry bytes are read, so a larger file is judged on its first 64 KiB only.
    return AutostartEntry::startsProgram(entry.read(largestEntry), program());
}

std::expected<void, QString> setEnabled(bool enabled)
{
    const bool registered = isEnabled();
    if (enabled == registered)
        return {};
    return enabled ? registerProgram() : unregisterProgram();
}

} // namespace mv::LoginItemService

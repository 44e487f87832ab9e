/*
 * Works out where the program's own files live and creates its support and Logs folders.
 * makeOwnerOnlyFolder makes missing parents with default permissions, then the folder itself with
 * mode 0700; when that fails, OwnFolder decides whether what is there may be used. refusalOf turns
 * an OwnFolder problem into the person's sentence, and refusal() checks the support folder before
 * any inner folder.
 */
#include "model/AppPaths.h"

#include "model/FileSystemError.h"
#include "platform/OwnFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace mv::AppPaths {

namespace {

// The errno value becomes the system's own text for it, and the path is shown with native
// separators.
FileSystemError describe(const QString& path, int error)
{
    return FileSystemError::folderNotCreated(
        QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

std::optional<QString> refusalOf(const QString& path, OwnFolder::Links links)
{
    // Cleaned so the path checked is the same as the one made, without trailing slashes or "."
    // parts.
    const QString folder = QDir::cleanPath(path);
    const std::optional<QString> why = OwnFolder::problem(folder, links);
    if (!why)
        return std::nullopt;
    return FileSystemError::folderRefused(QDir::toNativeSeparators(folder), *why).description();
}

// Makes `path` and the folders above it. Only the last one is made owner-only: the folders above may be
// shared ones the user chose. One that was there already must be the user's alone.
void makeOwnerOnlyFolder(const QString& path, OwnFolder::Links links)
{
    const QString folder = QDir::cleanPath(path);
    const std::filesystem::path parent
        = std::filesystem::path(QFile::encodeName(folder).toStdString()).parent_path();
    std::error_code error;
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    if (error)
        throw describe(QFile::decodeName(parent.c_str()), error.value());
    // mkdir both makes the folder and sets its mode in one step; success means it was made here,
    // so it needs no check.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return;
    // Saved before refusalOf, whose calls may change errno.
    const int failure = errno;
    // The ownership check comes first: an existing folder is accepted only when OwnFolder finds no
    // problem, and a refusal is thrown in place of the mkdir error.
    if (const std::optional<QString> refused = refusalOf(folder, links))
        throw FileSystemError(*refused);
    // An existing entry that is not a folder falls through to the mkdir error.
    if (failure == EEXIST && QFileInfo(folder).isDir())
        return;
    throw describe(folder, failure);
}

} // namespace

QString supportDirectory()
{
    const QString overridden = qEnvironmentVariable("MARROWVALE_SUPPORT_DIR");
    if (!overridden.isEmpty())
        return overridden;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Marrowvale");
}

QString logsDirectory()
{
    return logsDirectory(supportDirectory());
}

QString logsDirectory(const QString& supportFolder)
{
    return supportFolder + QStringLiteral("/Logs");
}

QString instanceLockPath(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QStringLiteral("instance.lock"));
}

QString instanceSocketPath(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QStringLiteral("instance.socket"));
}

QString transfersDirectory(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QStringLiteral("Transfers"));
}

QStringList runtimeEntries(const QString& supportFolder)
{
    return { instanceLockPath(supportFolder), instanceSocketPath(supportFolder),
        transfersDirectory(supportFolder) };
}

std::optional<QString> refusal(const QString& supportFolder)
{
    // The support folder may be reached through a link of the user's own; inner folders may be no
    // link at all.
    return refusalOf(supportFolder, OwnFolder::Links::followOwn);
}

std::optional<QString> refusal(const QString& supportFolder, const QString& innerFolder)
{
    if (std::optional<QString> refused = refusal(supportFolder))
        return refused;
    return refusalOf(innerFolder, OwnFolder::Links::refuse);
}

void ensureDirectories()
{
    ensureDirectories(supportDirectory());
}

void ensureDirectories(const QString& supportFolder)
{
    // The support folder comes first, so Logs is only made inside a folder already checked.
    makeOwnerOnlyFolder(supportFolder, OwnFolder::Links::followOwn);
    makeOwnerOnlyFolder(logsDirectory(supportFolder), OwnFolder::Links::refuse);
}

} // namespace mv::AppPaths

/*
 * Folder checks around backups: creating a destination folder, asking whether a source holds
 * anything the exclusion patterns let through, and sizing a tree within a time and entry budget.
 * NamePatterns turns the patterns into fnmatch globs once per call. holdsIncludedFile walks with
 * openat and a stack of open folders, so that no link below the top is followed.
 * containsIncludedItem and quickSize use Qt listings.
 */
#include "model/DirectoryTools.h"

#include "model/FileSystemError.h"
#include "model/PathValidationError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace mv {

namespace DirectoryTools {

namespace {

// Listing needs read permission and entering needs execute permission; without either, callers
// answer false or none.
bool isListableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// The patterns that leave out names, read as the header says.
class NamePatterns {
public:
    // " build/ " becomes a folders-only "build", "a/b" is dropped as a path pattern, and "/" trims
    // to nothing and is dropped.
    explicit NamePatterns(const QStringList& patterns)
    {
        for (const QString& pattern : patterns) {
            QString trimmed = pattern.trimmed();
            const bool foldersOnly = trimmed.endsWith(u'/');
            while (trimmed.endsWith(u'/'))
                trimmed.chop(1);
            if (!trimmed.isEmpty() && !trimmed.contains(u'/'))
                m_patterns.append({ QFile::encodeName(trimmed), foldersOnly });
        }
    }

    bool excludes(const char* name, bool folder) const
    {
        return std::ranges::any_of(m_patterns, [&](const Pattern& pattern) {
            // A folders-only pattern is tested against folders alone; with no flags, fnmatch lets
            // "*" match a leading dot.
            return (folder || !pattern.foldersOnly) && ::fnmatch(pattern.text.constData(), name, 0) == 0;
        });
    }

private:
    struct Pattern {
        QByteArray text;
        bool foldersOnly = false;
    };
    QList<Pattern> m_patterns;
};

struct ClosedDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, ClosedDirectory>;

// The folder `name` inside the open folder `parent`, or none. Below the top, a link put in its place
// meanwhile is refused, never followed (rsync copies the top as the folder it leads to). O_DIRECTORY never
// blocks on a pipe.
Directory openFolder(int parent, const char* name, bool top = false)
{
    const int descriptor
        = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    if (descriptor < 0)
        return nullptr;
    // fdopendir takes over the descriptor only when it succeeds, so a failure closes it here.
    Directory directory(::fdopendir(descriptor));
    if (!directory)
        ::close(descriptor);
    return directory;
}

// The entry's type as the folder's listing tells it, asked of the entry itself (not what it links to) when
// the file system does not tell.
unsigned char typeOf(DIR* folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat status { };
    // AT_SYMLINK_NOFOLLOW reports a link as a link, so it is counted as a file and not descended
    // into.
    if (::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISREG(status.st_mode) ? DT_REG
        : S_ISDIR(status.st_mode)  ? DT_DIR
        : S_ISLNK(status.st_mode)  ? DT_LNK
                                   : DT_UNKNOWN;
}

} // namespace

void createDirectoryIfNeeded(const QString& path)
{
    // "file/" names the file as well: a file in the way is reported as such.
    QString withoutTrailingSlash = path;
    // The size > 1 test keeps a lone "/" as the root rather than emptying it.
    while (withoutTrailingSlash.size() > 1 && withoutTrailingSlash.endsWith(u'/'))
        withoutTrailingSlash.chop(1);
    const QFileInfo info(withoutTrailingSlash);
    if (info.isDir())
        return;
    if (info.exists())
        throw PathValidationError(QStringLiteral("The destination path exists as a file."));
    std::error_code error;
    // Gets the path as given, trailing slash included; the error_code overload reports failure
    // without throwing.
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw FileSystemError::folderNotCreated(path, QString::fromLocal8Bit(error.message()));
}

bool containsIncludedItem(const QString& path, const QStringList& patterns)
{
    if (!isListableFolder(path))
        return false;
    const NamePatterns excluded(patterns);
    const QFileInfoList entries
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::ranges::any_of(entries, [&](const QFileInfo& entry) {
        return !excluded.excludes(
            QFile::encodeName(entry.fileName()).constData(), entry.isDir() && !entry.isSymLink());
    });
}

bool holdsIncludedFile(const QString& path, const QStringList& patterns)
{
    const NamePatterns excluded(patterns);
    // One open folder per level of the current path: the walk is depth-first, and each level's
    // descriptor stays open until its listing ends.
    std::vector<Directory> open;
    open.push_back(openFolder(AT_FDCWD, QFile::encodeName(path).constData(), true));
    if (!open.back())
        return false;
    while (!open.empty()) {
        DIR* folder = open.back().get();
        // readdir answers null both at the end and on error; errno, cleared just before, tells
        // them apart, and an error answers true.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                return true;
            open.pop_back();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const unsigned char type = typeOf(folder, *entry);
        if (type == DT_REG || type == DT_LNK) {
            if (!excluded.excludes(entry->d_name, false))
                return true;
        } else if (type == DT_DIR && !excluded.excludes(entry->d_name, true)) {
            // Opened relative to its parent's descriptor with O_NOFOLLOW, so a name swapped for a
            // link meanwhile fails to open and answers true.
            Directory inside = openFolder(::dirfd(folder), entry->d_name);
            if (!inside)
                return true;
            open.push_back(std::move(inside));
        }
    }
    return false;
}

std::optional<qint64> quickSize(const QString& path, double budget, Clock& clock, qint64 entryLimit)
{
    // NaN becomes no time, and the clamp keeps the millisecond product in range: a budget of 0.5
    // gives a deadline 500 ms from now.
    const double seconds = std::isnan(budget) ? 0.0 : std::clamp(budget, -1e9, 1e9);
    const QDateTime deadline = clock.now().addMSecs(qint64(seconds * 1000.0));
    if (!isListableFolder(path))
        return std::nullopt;
    // Without QDir::Hidden the walk neither lists hidden entries nor descends into hidden folders.
    QDirIterator walk(
        path, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    qint64 total = 0;
    qint64 entries = 0;
    while (walk.hasNext()) {
        const QFileInfo entry = walk.nextFileInfo();
        // Checked after each entry is fetched: a negative budget answers none at the first entry,
        // and an empty folder answers 0 whatever the budget.
        if (clock.now() > deadline)
            return std::nullopt;
        if (++entries > entryLimit)
            return std::nullopt;
        // A link adds nothing even when it leads to a file; folders add nothing either.
        if (entry.isFile() && !entry.isSymLink())
            total += entry.size();
    }
    return total;
}

} // namespace DirectoryTools

} // namespace mv

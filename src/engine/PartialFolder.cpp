#include "engine/PartialFolder.h"

#include "engine/PlanBuilder.h"
#include "engine/TreeRemover.h"
#include "model/DirectoryTools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::PartialFolder {

namespace {

QString folderOf(const RunPlan& plan)
{
    return plan.targetPath + u'/' + QLatin1String(PlanBuilder::partialFolderName);
}

// rsync writes each file as "<name>.<six characters>" in its temporary folder (with a leading "." beside
// the file) and renames it when done; a kill leaves it behind.
bool isTemporary(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A.+\.[A-Za-z0-9]{6}\z)"));
    return pattern.match(name).hasMatch();
}

void removeTemporaries(const QString& folder)
{
    const QStringList names
        = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (isTemporary(name))
            ::unlink(QFile::encodeName(folder + u'/' + name).constData());
    }
}

// Removes a partial folder with what is in it, keeping the times of the folder that holds it.
std::expected<void, QString> discard(const QString& folder)
{
    const QByteArray parent = QFile::encodeName(folder.section(u'/', 0, -2));
    struct stat before { };
    const bool parentRead = ::lstat(parent.constData(), &before) == 0;
    const std::expected<void, QString> removed = TreeRemover::remove(folder);
    if (parentRead) {
        const timespec times[2] { before.st_atim, before.st_mtim };
        ::utimensat(AT_FDCWD, parent.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (!removed)
        return std::unexpected(
            QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. "
                           "Nothing in it is needed any more; it can be deleted.")
                .arg(folder, removed.error()));
    return {};
}

} // namespace

bool prepare(const RunPlan& plan)
{
    const QString folder = folderOf(plan);
    struct stat status { };
    const bool existed = ::lstat(QFile::encodeName(folder).constData(), &status) == 0;
    DirectoryTools::createDirectoryIfNeeded(folder);
    return !existed;
}

QString besideFile(const QString& file)
{
    return file.section(u'/', 0, -2, QString::SectionIncludeTrailingSep)
        + QLatin1String(PlanBuilder::partialFolderName);
}

std::expected<void, QString> tidy(
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile)
{
    const QByteArray target = QFile::encodeName(plan.targetPath);
    const QString folder = folderOf(plan);
    struct stat before { };
    if (::lstat(target.constData(), &before) != 0 || !S_ISDIR(before.st_mode))
        return {};
    std::expected<void, QString> tidied;
    if (discardPartials) {
        tidied = discard(folder);
        // Only a folder inside the target: the path comes from rsync's line.
        const QString inner = failedFile ? besideFile(*failedFile) : QString();
        if (inner.startsWith(plan.targetPath + u'/') && inner != folder && !inner.contains(u"/../")) {
            if (const std::expected<void, QString> removed = discard(inner); !removed && tidied)
                tidied = removed;
        }
    } else {
        removeTemporaries(folder);
        ::rmdir(QFile::encodeName(folder).constData());
    }
    struct stat after { };
    if (::lstat(target.constData(), &after) != 0 || after.st_mtim.tv_sec != before.st_mtim.tv_sec
        || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        const timespec times[2] { before.st_atim, before.st_mtim };
        ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return tidied;
}

} // namespace mv::PartialFolder

#include "engine/PartialFolder.h"

#include "engine/TreeRemover.h"
#include "model/DirectoryTools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::PartialFolder {

namespace {

constexpr QChar separator = u'.';

QString folderOf(const RunPlan& plan)
{
    return plan.targetPath + u'/' + QLatin1String(folderName);
}

// A value as one part of a file name: no separator, no slash, nothing a shell reads.
QString part(const QString& value)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    return QString(value).replace(unsafe, QStringLiteral("_"));
}

// What stands at `path`, not following a link; none when nothing does.
std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// Removes a partial folder with what is in it, keeping the times of the folder that holds it.
std::expected<void, QString> discard(const QString& folder)
{
    const QString parent = folder.section(u'/', 0, -2);
    const std::optional<struct stat> before = statusOf(parent);
    const std::expected<void, QString> removed = TreeRemover::remove(folder);
    if (before) {
        const timespec times[2] { before->st_atim, before->st_mtim };
        ::utimensat(AT_FDCWD, QFile::encodeName(parent).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (!removed)
        return std::unexpected(
            QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. "
                           "Nothing in it is needed any more; it can be deleted.")
                .arg(folder, removed.error()));
    return {};
}

// Removes from the target's partial folder what is to go: the writer's own folder and those of writers known
// to have ended, and with `discardPartials` everything else but the folders of other writers.
std::expected<void, QString> empty(const QString& folder, const WriterIdentity& self, bool discardPartials)
{
    const QString own = writerFolderName(self);
    const QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::optional<QString> failure;
    bool othersStay = false;
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        const std::optional<struct stat> status = statusOf(path);
        const std::optional<WriterIdentity> writer
            = status && S_ISDIR(status->st_mode) ? writerOf(name) : std::nullopt;
        const bool goes = writer ? name == own || writer->hasEnded(self) : discardPartials;
        if (!goes) {
            othersStay = othersStay || writer.has_value();
            continue;
        }
        if (const std::expected<void, QString> removed = TreeRemover::remove(path); !removed && !failure)
            failure = removed.error();
    }
    if (!failure)
        return {};
    return std::unexpected(
        QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. ")
            .arg(folder, *failure)
        + (othersStay
                ? QStringLiteral("Only the folders of other backups' temporary files in it are still needed.")
                : QStringLiteral("Nothing in it is needed any more; it can be deleted.")));
}

} // namespace

QString writerFolderName(const WriterIdentity& writer)
{
    return QLatin1String(writerFolderPrefix)
        + QStringList { part(writer.computerID), part(writer.bootID), part(writer.pidNamespace),
              QString::number(writer.processID) }
              .join(separator);
}

std::optional<WriterIdentity> writerOf(const QString& name)
{
    if (!name.startsWith(QLatin1String(writerFolderPrefix)))
        return std::nullopt;
    const QStringList parts = name.sliced(qsizetype(std::strlen(writerFolderPrefix))).split(separator);
    bool counted = false;
    WriterIdentity writer;
    if (parts.size() == 4)
        writer.processID = parts[3].toLongLong(&counted);
    if (!counted)
        return std::nullopt;
    writer.computerID = parts[0];
    writer.bootID = parts[1];
    writer.pidNamespace = parts[2];
    return writer;
}

bool holdsTemporary(const QString& file)
{
    const QString folder = file.section(u'/', -2, -2);
    return folder == QLatin1String(folderName)
        || (folder.startsWith(QLatin1String(writerFolderPrefix))
            && file.section(u'/', -3, -3) == QLatin1String(folderName));
}

QString ownFolder(const RunPlan& plan)
{
    return QLatin1String(folderName) + u'/' + writerFolderName(plan.writer);
}

bool prepare(const RunPlan& plan)
{
    const QString folder = folderOf(plan);
    const bool existed = statusOf(folder).has_value();
    DirectoryTools::createDirectoryIfNeeded(folder);
    // Whoever may write in the target (a folder shared by a group, or by everyone with the sticky bit) makes
    // a folder of their own in it, and only its owner may remove it. Meaningless, and refused, where the
    // file system keeps no modes.
    if (const std::optional<struct stat> target = statusOf(plan.targetPath); target && !existed)
        ::chmod(QFile::encodeName(folder).constData(), target->st_mode & 07777);
    DirectoryTools::createDirectoryIfNeeded(plan.targetPath + u'/' + ownFolder(plan));
    return !existed;
}

QString besideFile(const QString& file)
{
    return file.section(u'/', 0, -2, QString::SectionIncludeTrailingSep) + QLatin1String(folderName);
}

std::expected<void, QString> tidy(
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile)
{
    const QByteArray target = QFile::encodeName(plan.targetPath);
    const QString folder = folderOf(plan);
    const std::optional<struct stat> before = statusOf(plan.targetPath);
    if (!before || !S_ISDIR(before->st_mode))
        return {};
    std::expected<void, QString> tidied = empty(folder, plan.writer, discardPartials);
    // Only a folder inside the target: the path comes from rsync's line.
    const QString inner = discardPartials && failedFile ? besideFile(*failedFile) : QString();
    if (inner.startsWith(plan.targetPath + u'/') && inner != folder && !inner.contains(u"/../")) {
        if (const std::expected<void, QString> removed = discard(inner); !removed && tidied)
            tidied = removed;
    }
    ::rmdir(QFile::encodeName(folder).constData());
    const std::optional<struct stat> after = statusOf(plan.targetPath);
    if (!after || after->st_mtim.tv_sec != before->st_mtim.tv_sec
        || after->st_mtim.tv_nsec != before->st_mtim.tv_nsec) {
        const timespec times[2] { before->st_atim, before->st_mtim };
        ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return tidied;
}

} // namespace mv::PartialFolder

#include "engine/place/PartialFolder.h"

#include "engine/place/FolderNames.h"
#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/TreeRemover.h"
#include "engine/place/VolumeProbe.h"
#include "model/DirectoryTools.h"
#include "model/FileSystemError.h"
#include "model/VolumeInspector.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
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

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What stands at `name` in the folder open at `folder`, not following a link; none when nothing does.
std::optional<struct stat> statusAt(int folder, const QByteArray& name)
{
    struct stat status { };
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

std::optional<struct stat> statusOf(int folder)
{
    struct stat status { };
    if (::fstat(folder, &status) != 0)
        return std::nullopt;
    return status;
}

// Whether anyone but its owner may write in a folder of this status.
bool othersMayWrite(const struct stat& status)
{
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether the volume of the target `path`, open at `target`, keeps the modes the program sets there: its kind
// keeps modes, and the sticky bit set on a folder of the user's there sticks. Where a share's mount decides
// every mode (CIFS dir_mode=, bindfs --perms), no folder there can be told by its sticky bit. Asked of the
// volume once, by the run's first step that writes there (VolumeProbe), whose answer is `volume`.
bool keepsModes(const QString& path, const VolumeProbe& volume)
{
    return VolumeInspector::traits(path).permissions && volume.modesStick;
}

// Whether the partial folder of status `partial`, in a target of status `target`, is the program's to use
// and to tidy. Where others may write in the target, the program makes it sticky, so that nobody may rename
// what another writer keeps there; one that is not sticky is not one the program made: another writer's,
// or a folder of the person's backup another member renamed there, whose files only the backup holds. One of
// this user's in a sticky target, where nobody else could have renamed it, is one an earlier version made
// without the sticky bit. Where the volume keeps no modes, none of this can be told, nor made.
bool isProgramsOwn(const struct stat& partial, const struct stat& target, bool keepsModes)
{
    if (!keepsModes || !FolderSharing::othersMayWrite(target) || (partial.st_mode & S_ISVTX))
        return true;
    return (target.st_mode & S_ISVTX) && partial.st_uid == ::geteuid();
}

// Whether the partial folder open at `partial` holds nothing but writers' folders (or nothing): the program
// made it, in a target where nobody else could write then. A folder of the person's backup holds her files;
// only the program makes folders of writers' names, and the partial files a killed run left are told from
// her files by nothing, so a folder that holds any stays the person's to look at.
bool holdsWritersFoldersAlone(int partial)
{
    const QList<QByteArray> names = FolderNames::in(partial);
    return std::all_of(names.begin(), names.end(), [partial](const QByteArray& name) {
        const std::optional<struct stat> status = statusAt(partial, name);
        return status && S_ISDIR(status->st_mode) && writerOf(QFile::decodeName(name));
    });
}

// Something stands at `name` in the folder open at `folder`, whose path is `path`, that the program may not
// make its own folder in: the run stops with words that say what it is, whose, and who may remove it.
[[noreturn]] void refuseInTheWay(int folder, const QByteArray& name, const QString& path)
{
    throw FileSystemError(inTheWayText(path, InTheWay::at(folder, name)));
}

// Makes the folder `name` in the folder open at `folder` (whose path is `path`) unless it is there; throws
// when it cannot. Whether this call made it.
bool makeFolderAt(int folder, const QByteArray& name, const QString& path)
{
    if (::mkdirat(folder, name.constData(), 0777) == 0)
        return true;
    const int error = errno;
    if (error != EEXIST)
        throw FileSystemError::folderNotCreated(path, errorText(error));
    return false;
}

// The folder rsync writes in. A new snapshot is a folder of this user's, just made in the folder of the
// versions, which others may write in: it is opened from that folder, never through a link, and taken only
// when it is still the folder the run made (or, where the plan does not know which, this user's);
// `refusal` is what stands there when it is not. The destination folder
// itself is the person's choice, reached as they named it.
FileDescriptor openTarget(const RunPlan& plan, std::optional<InTheWay>* refusal = nullptr)
{
    if (!plan.createdSnapshotFolder)
        return FileDescriptor(
            ::open(QFile::encodeName(plan.targetPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor versions(::open(QFile::encodeName(plan.targetPath.section(u'/', 0, -2)).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(plan.targetPath.section(u'/', -1));
    if (versions.get() < 0)
        return FileDescriptor();
    FileDescriptor snapshot = FolderWalk::into(versions.get(), name);
    const std::optional<struct stat> status = statusOf(snapshot.get());
    // The folder the run made, where the plan knows it: whatever was renamed to its name since is not.
    const bool made = status
        && (plan.snapshotIdentity ? FolderIdentity::of(*status) == *plan.snapshotIdentity
                                  : status->st_uid == ::geteuid());
    if (made)
        return snapshot;
    if (refusal)
        *refusal = InTheWay::at(versions.get(), name);
    return FileDescriptor();
}

// Removes the unfinished copy `file` that rsync kept in the partial folder of the folder open at `parent`
// (whose path is `path`), and that partial folder once empty, keeping the times of the folder that holds
// it. Only the copy rsync named: rsync makes such a folder where it is missing, so anything else in one may
// be a folder of the person's another member renamed there.
std::expected<void, QString> discardCopy(int parent, const QByteArray& file, const QString& path)
{
    const std::optional<struct stat> before = statusOf(parent);
    const FileDescriptor partial = FolderWalk::into(parent, folderName);
    const std::optional<struct stat> copy = statusAt(partial.get(), file);
    int error = 0;
    if (copy && S_ISREG(copy->st_mode) && ::unlinkat(partial.get(), file.constData(), 0) != 0)
        error = errno;
    ::unlinkat(parent, folderName, AT_REMOVEDIR);
    if (before) {
        const timespec times[2] { before->st_atim, before->st_mtim };
        ::futimens(parent, times);
    }
    if (error != 0)
        return std::unexpected(
            QStringLiteral("The unfinished copy %1/%2 could not be removed: %3. It is not needed any more; "
                           "it can be deleted.")
                .arg(path, QFile::decodeName(file), errorText(error)));
    return {};
}

// The folders of writers known to have ended that `self` removes from the partial folder open at `partial`,
// whose path is `path`: none of them writes there any more. The first failure, in words.
std::optional<QString> removeEnded(int partial, const QString& path, const WriterIdentity& self)
{
    const QString own = writerFolderName(self);
    const std::optional<struct stat> holder = statusOf(partial);
    std::optional<QString> failure;
    for (const QByteArray& encoded : FolderNames::in(partial)) {
        const QString name = QFile::decodeName(encoded);
        const std::optional<struct stat> status = statusAt(partial, encoded);
        const std::optional<WriterIdentity> writer
            = status && S_ISDIR(status->st_mode) ? writerOf(name) : std::nullopt;
        if (!writer || name == own || !writer->hasEnded(self))
            continue;
        const QString folder = path + u'/' + name;
        const std::expected<void, QString> removed = TreeRemover::removeAt(partial, encoded, folder);
        if (removed || failure)
            continue;
        failure = QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. "
                                 "Nothing in it is needed any more")
                      .arg(folder, removed.error());
        // Another user's folder: the person cannot remove it, and is told who can.
        if (holder && status->st_uid != ::geteuid() && ::geteuid() != 0) {
            ItemOwners owners = RemovalRights::of(*status, *holder);
            owners.thisUserMayRemove = false;
            *failure += u'.' + RemovalRights::refusal(owners);
        } else {
            *failure += QStringLiteral("; it can be deleted.");
        }
    }
    return failure;
}

// Removes from the partial folder open at `partial` (whose path is `path`) what is to go: the writer's own
// folder and those of writers known to have ended, and with `discardPartials` everything else but the
// folders of other writers.
std::expected<void, QString> empty(
    int partial, const QString& path, const WriterIdentity& self, bool discardPartials)
{
    const QByteArray own = QFile::encodeName(writerFolderName(self));
    std::optional<QString> failure;
    if (statusAt(partial, own)) {
        if (const std::expected<void, QString> removed
            = TreeRemover::removeAt(partial, own, path + u'/' + QFile::decodeName(own));
            !removed)
            failure = QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. "
                                     "Nothing in it is needed any more; it can be deleted.")
                          .arg(path, removed.error());
    }
    if (std::optional<QString> ended = removeEnded(partial, path, self); ended && !failure)
        failure = std::move(ended);
    QList<QByteArray> partials;
    bool othersStay = false;
    for (const QByteArray& name : FolderNames::in(partial)) {
        const std::optional<struct stat> status = statusAt(partial, name);
        if (status && S_ISDIR(status->st_mode) && writerOf(QFile::decodeName(name)))
            othersStay = true;
        else
            partials << name;
    }
    for (const QByteArray& name : discardPartials ? partials : QList<QByteArray>()) {
        const std::expected<void, QString> removed
            = TreeRemover::removeAt(partial, name, path + u'/' + QFile::decodeName(name));
        if (removed || failure)
            continue;
        failure = QStringLiteral("The folder %1, which held unfinished copies, could not be removed: %2. ")
                      .arg(path, removed.error())
            + (othersStay ? QStringLiteral(
                   "Only the folders of other backups' temporary files in it are still needed.")
                          : QStringLiteral("Nothing in it is needed any more; it can be deleted."));
    }
    if (!failure)
        return {};
    return std::unexpected(*failure);
}

// The words of a run that stopped before writing anything because `obstacle` stands where `opening` says
// the program writes: what it is (a folder, `folder`), whose, and who may remove it.
QString obstacleText(const QString& opening, const InTheWay& obstacle, const QString& folder)
{
    return QStringLiteral("%1, but %2 stands there.").arg(opening, obstacle.what(folder)) + obstacle.whose()
        + QStringLiteral(" Nothing was written. ") + obstacle.nextStep();
}

// The words of a run that stopped before writing anything because a folder that is none of the program's
// stands at the partial folder's place, `path`, in a target others may write in.
QString notStickyText(const QString& path, const InTheWay& obstacle)
{
    return QStringLiteral(
               "Marrowvale keeps unfinished copies in “%1”, but a folder without the sticky bit "
               "stands there. Where others may write, the one Marrowvale makes is sticky: this one "
               "is not Marrowvale's, and nothing in it is used or removed.")
               .arg(path)
        + obstacle.whose() + QStringLiteral(" Nothing was written. ") + obstacle.nextStep();
}

// The words of a run whose new snapshot is no folder of this user's any more: something else was put there
// after it was made.
QString snapshotInTheWayText(const QString& path, const InTheWay& obstacle)
{
    const bool ownFolder = obstacle.owners && obstacle.owners->file == RemovalRights::userName(::geteuid());
    return obstacleText(QStringLiteral("Marrowvale makes the new version in “%1”").arg(path), obstacle,
        ownFolder ? QStringLiteral("another folder than the one it made")
                  : QStringLiteral("another user's folder"));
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
    // rsync names the writer's own folder as it was handed on, by descriptor (CheckedFolders).
    static const QRegularExpression handedOn(QStringLiteral("\\A/proc/self/fd/[0-9]+/[^/]+\\z"));
    if (handedOn.match(file).hasMatch())
        return true;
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
    DirectoryTools::createDirectoryIfNeeded(plan.targetPath);
    std::optional<InTheWay> refusal;
    const FileDescriptor target = openTarget(plan, &refusal);
    if (refusal)
        throw FileSystemError(snapshotInTheWayText(plan.targetPath, *refusal));
    if (target.get() < 0)
        throw FileSystemError::folderNotCreated(folderOf(plan), errorText(errno));
    return prepareIn(target.get(), plan).made;
}

Prepared prepareIn(int target, const RunPlan& plan)
{
    const QString path = folderOf(plan);
    Prepared prepared;
    const bool made = prepared.made = makeFolderAt(target, folderName, path);
    FileDescriptor partial = FolderWalk::into(target, folderName);
    // Anything else there (a link, a file, a folder of another user's this user cannot write in) stays
    // as it is: nothing is made, listed or removed through it.
    if (partial.get() < 0 || ::faccessat(partial.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        refuseInTheWay(target, folderName, path);
    // Whoever may write in the target (a folder shared by a group, or by everyone) makes a folder of their
    // own in it: the partial folder takes the target's mode, with every right for its owner, this user (a
    // root:group 3070 target gives its owner none), and is sticky wherever others may write in it, so that
    // none of them may rename or replace another writer's folder there. One of this user's that an
    // earlier version made without the sticky bit gets it. Meaningless, and refused, where the file system
    // keeps no modes.
    const std::optional<struct stat> targetStatus = statusOf(target);
    const std::optional<struct stat> found = statusOf(partial.get());
    const VolumeProbe volume = VolumeProbe::known(target);
    const bool keepsModes = PartialFolder::keepsModes(plan.targetPath, volume);
    // A target of the person's that an earlier run gave the source's group-writable mode may hold the
    // partial folder that run made before, when nobody else could write there: hers, and holding nothing
    // but writers' folders, it is the program's.
    const bool leftByHer = found && found->st_uid == ::geteuid() && S_ISDIR(found->st_mode)
        && holdsWritersFoldersAlone(partial.get());
    if (!made && targetStatus && found && !isProgramsOwn(*found, *targetStatus, keepsModes) && !leftByHer)
        throw FileSystemError(notStickyText(path, InTheWay::at(target, folderName)));
    if (targetStatus && made)
        ::fchmod(partial.get(),
            (targetStatus->st_mode & 07777) | S_IRWXU | (othersMayWrite(*targetStatus) ? S_ISVTX : 0));
    if (const std::optional<struct stat> status = statusOf(partial.get()); status && !made
        && status->st_uid == ::geteuid() && othersMayWrite(*status) && !(status->st_mode & S_ISVTX))
        ::fchmod(partial.get(), (status->st_mode & 07777) | S_ISVTX);
    const QByteArray own = QFile::encodeName(writerFolderName(plan.writer));
    const QString ownPath = path + u'/' + QFile::decodeName(own);
    // A folder at the writer's own name that another user made is theirs to read: its temporaries would be.
    // rsync is handed the folder opened here, which stays this one whatever is renamed to its name later.
    makeFolderAt(partial.get(), own, ownPath);
    FileDescriptor ownFolder = FolderWalk::into(partial.get(), own);
    const std::optional<struct stat> ownStatus = statusOf(ownFolder.get());
    // On a share that shows her files as another's, no owner tells who made a folder there: the one at the
    // writer's name counts as hers, as the destination does.
    if (!ownStatus || (volume.ownersShown && ownStatus->st_uid != ::geteuid() && ::geteuid() != 0))
        refuseInTheWay(partial.get(), own, ownPath);
    // The writer's own folder is its writer's alone: nobody else may write in it. Where the share decides
    // every mode, no chmod could make it so.
    if (keepsModes && ownStatus->st_mode & (S_IWGRP | S_IWOTH)
        && ::fchmod(ownFolder.get(), ownStatus->st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0)
        refuseInTheWay(partial.get(), own, ownPath);
    // What this computer's ended runs left (a run cut by a power failure) goes before the transfer: its
    // temporaries may hold the space the transfer needs. What cannot go is told after the transfer.
    removeEnded(partial.get(), path, plan.writer);
    prepared.partial = std::move(partial);
    prepared.own = std::move(ownFolder);
    return prepared;
}

QString besideFile(const QString& file)
{
    return file.section(u'/', 0, -2, QString::SectionIncludeTrailingSep) + QLatin1String(folderName);
}

std::expected<void, QString> tidy(
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile)
{
    // A snapshot that is not this user's folder any more was never the program's to tidy.
    const FileDescriptor target = openTarget(plan);
    return tidyIn(target.get(), std::nullopt, plan, discardPartials, failedFile);
}

std::expected<void, QString> tidyIn(int target, const std::optional<FolderIdentity>& prepared,
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile)
{
    const std::optional<struct stat> before = statusOf(target);
    if (!before)
        return {};
    const QString folder = folderOf(plan);
    std::expected<void, QString> tidied;
    // What stands there and is no real folder, or is none the program made, was never the program's to tidy.
    const bool keepsModes = PartialFolder::keepsModes(plan.targetPath, VolumeProbe::known(target));
    const FileDescriptor partial = FolderWalk::into(target, folderName);
    const std::optional<struct stat> found = statusOf(partial.get());
    // The one this transfer prepared is the program's, whatever mode rsync gave the target since, and no
    // other folder put at its name meanwhile is.
    const bool programsOwn = found
        && (prepared ? FolderIdentity::of(*found) == *prepared : isProgramsOwn(*found, *before, keepsModes));
    if (programsOwn)
        tidied = empty(partial.get(), folder, plan.writer, discardPartials);
    else if (prepared)
        tidied = std::unexpected(
            QStringLiteral("The folder “%1”, where this backup kept its unfinished copies, was renamed or "
                           "replaced while it ran: what stands at its name now was left as it is.")
                .arg(folder));
    // Only a folder inside the target: the path comes from rsync's line.
    const QString inner = discardPartials && failedFile ? besideFile(*failedFile) : QString();
    if (inner.startsWith(plan.targetPath + u'/') && inner != folder) {
        const QString relative = inner.sliced(plan.targetPath.size() + 1).section(u'/', 0, -2);
        const FileDescriptor parent = FolderWalk::below(target, relative);
        if (parent.get() >= 0 && statusAt(parent.get(), folderName)) {
            if (const std::expected<void, QString> removed
                = discardCopy(parent.get(), QFile::encodeName(failedFile->section(u'/', -1)), inner);
                !removed && tidied)
                tidied = removed;
        }
    }
    if (programsOwn)
        ::unlinkat(target, folderName, AT_REMOVEDIR);
    const std::optional<struct stat> after = statusOf(target);
    if (!after || after->st_mtim.tv_sec != before->st_mtim.tv_sec
        || after->st_mtim.tv_nsec != before->st_mtim.tv_nsec) {
        const timespec times[2] { before->st_atim, before->st_mtim };
        ::futimens(target, times);
    }
    return tidied;
}

QString inTheWayText(const QString& path, const InTheWay& obstacle)
{
    return obstacleText(QStringLiteral("Marrowvale keeps unfinished copies in “%1”").arg(path), obstacle,
        QStringLiteral("a folder Marrowvale cannot write in"));
}

} // namespace mv::PartialFolder

#include "engine/VersionedStore.h"

#include "engine/RunPlan.h"
#include "engine/SnapshotOrder.h"
#include "engine/TreeRemover.h"
#include "model/FileSystemError.h"
#include "model/PathValidation.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::VersionedStore {
namespace {

bool holdsMarker(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(folder + u'/' + QLatin1String(markerFileName));
}

// A snapshot-named entry that is a folder itself, not a link to one.
bool isSnapshotFolder(const QString& path)
{
    struct stat status { };
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && isSnapshotName(QFileInfo(path).fileName());
}

QString unfinishedNote(const QString& folder, const QString& name)
{
    return folder + u'/' + QLatin1String(unfinishedNotePrefix) + name;
}

// Whether anything, even a dangling link, is at `path`.
bool entryExists(const QString& path)
{
    struct stat status { };
    return lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isUnfinished(const QString& folder, const QString& name)
{
    return entryExists(unfinishedNote(folder, name));
}

// Whether only the snapshots the record names are the folder's: everywhere but in a store an earlier copy
// began (its marker without the note), which may hold snapshots from before the record was kept.
bool countsOnlyRecorded(const QString& folder)
{
    return !holdsMarker(folder) || entryExists(folder + u'/' + QLatin1String(recordedOnlyFileName));
}

// The finished snapshot names of `root`, the one finished last at the end: in a store begun before the
// record was kept, those it does not name, by name; then the recorded ones in the order they were finished.
QStringList snapshotNames(const QString& root)
{
    QHash<QString, qsizetype> finished;
    const QStringList recorded = SnapshotOrder::read(root);
    for (qsizetype position = 0; position < recorded.size(); ++position)
        finished.insert(recorded[position], position);
    const bool onlyRecorded = countsOnlyRecorded(root);
    QStringList names
        = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([&](const QString& name) {
        return (onlyRecorded && !finished.contains(name)) || !isSnapshotFolder(root + u'/' + name)
            || isUnfinished(root, name);
    });
    std::sort(names.begin(), names.end(), [&finished](const QString& a, const QString& b) {
        const qsizetype first = finished.value(a, -1);
        const qsizetype second = finished.value(b, -1);
        return first != second ? first < second : a < b;
    });
    return names;
}

// Notes in `folder` that the snapshot `name` is unfinished. Throws PathValidationError when it cannot.
void noteUnfinished(const QString& folder, const QString& name)
{
    const FileDescriptor note(::open(QFile::encodeName(unfinishedNote(folder, name)).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (note.get() < 0)
        throw PathValidationError(QStringLiteral("The snapshot %1 could not be started in %2: %3")
                                      .arg(name, folder, QString::fromLocal8Bit(::strerror(errno))));
}

void removeNote(const QString& path, const QString& snapshot)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw PathValidationError(QStringLiteral("The note that %1 is unfinished could not be removed: %2")
                                      .arg(snapshot, QString::fromLocal8Bit(::strerror(errno))));
}

// Writes a small file where nothing stands yet; false when it could not be made.
bool createFile(const QString& path, QByteArrayView content)
{
    const FileDescriptor file(::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return false;
    [[maybe_unused]] const ssize_t written = ::write(file.get(), content.data(), size_t(content.size()));
    return true;
}

void removeOrThrow(const QString& path, const QString& failurePrefix)
{
    if (const std::expected<void, QString> removed = TreeRemover::remove(path); !removed)
        throw PathValidationError(failurePrefix + removed.error());
}

} // namespace

void createMarkerIfMissing(const QString& folder)
{
    const QString marker = folder + u'/' + QLatin1String(markerFileName);
    const QString recordedOnly = folder + u'/' + QLatin1String(recordedOnlyFileName);
    if (entryExists(marker))
        return;
    // A marker alone would make every folder named like a snapshot that is already here one of ours.
    if (!createFile(recordedOnly, recordedOnlyContent) && !entryExists(recordedOnly))
        return;
    createFile(marker, markerContent);
}

QStringList snapshotNameChoices(const QDateTime& time)
{
    // The local time's fields, counted on in a zone without summer time: the next second is always the next
    // name, even in the second the local clock turns back.
    const QDateTime local = time.toLocalTime();
    const QDateTime named(local.date(), local.time(), Qt::UTC);
    QStringList names;
    for (int second = 0; second < nameChoices; ++second)
        names.append(QLocale::c().toString(named.addSecs(second), QStringLiteral("yyyy-MM-dd_HHmmss")));
    return names;
}

QString makeSnapshot(const QString& folder, const QDateTime& time)
{
    const QStringList names = snapshotNameChoices(time);
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        if (entryExists(path) || isUnfinished(folder, name))
            continue;
        noteUnfinished(folder, name);
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return name;
        const int error = errno;
        // The note is this call's own: nothing had it before.
        ::unlink(QFile::encodeName(unfinishedNote(folder, name)).constData());
        if (error != EEXIST)
            throw FileSystemError::folderNotCreated(path, QString::fromLocal8Bit(::strerror(error)));
    }
    throw PathValidationError(
        QStringLiteral("No new snapshot can be made in %1: snapshots named %2 to %3 are all there already.")
            .arg(folder, names.first(), names.last()),
        QStringLiteral("Wait a minute, then run the backup again."));
}

std::expected<void, QString> finishSnapshot(const QString& snapshotPath)
{
    const QFileInfo snapshot(QDir::cleanPath(snapshotPath));
    const QString folder = snapshot.path();
    // Recorded before the note goes: a snapshot that is a version is always in the record.
    std::expected<void, QString> marked = SnapshotOrder::append(folder, snapshot.fileName(),
        [&folder](const QString& name) { return !entryExists(folder + u'/' + name); });
    if (marked && ::unlink(QFile::encodeName(unfinishedNote(folder, snapshot.fileName())).constData()) != 0
        && errno != ENOENT)
        marked = std::unexpected(QString::fromLocal8Bit(::strerror(errno)));
    if (marked)
        return {};
    return std::unexpected(QStringLiteral("The snapshot %1 could not be marked complete (%2), so it will be "
                                          "removed before the next run.")
                               .arg(snapshot.filePath(), marked.error()));
}

QStringList discardUnfinishedSnapshots(const QString& folder)
{
    QStringList removed;
    if (!holdsMarker(folder))
        return removed;
    const QString prefix = QLatin1String(unfinishedNotePrefix);
    const QStringList notes = QDir(folder).entryList(
        { prefix + u'*' }, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& note : notes) {
        const QString name = note.mid(prefix.size());
        if (!isSnapshotName(name))
            continue;
        const QString snapshot = folder + u'/' + name;
        // A link in the snapshot's place is left alone: what it points at was never ours to remove.
        if (isSnapshotFolder(snapshot)) {
            removeOrThrow(
                snapshot, QStringLiteral("The unfinished snapshot %1 could not be removed: ").arg(snapshot));
            removed.append(snapshot);
        }
        if (!entryExists(snapshot))
            removeNote(folder + u'/' + note, snapshot);
    }
    return removed;
}

bool isSnapshotName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4,6}\z)"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> latestSnapshot(const QString& root, const std::optional<QString>& excluding)
{
    QStringList names = snapshotNames(root);
    if (excluding)
        names.removeAll(*excluding);
    if (names.isEmpty())
        return std::nullopt;
    return root + u'/' + names.last();
}

QStringList snapshots(const QString& root)
{
    QStringList paths;
    const QStringList names = snapshotNames(root);
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        paths.append(root + u'/' + *it);
    return paths;
}

std::optional<QDateTime> snapshotDate(const QString& path, const QTimeZone& zone)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    // The day and the time are read apart, in no time zone, so that an hour the system's own zone skips
    // still reads in `zone`.
    const QDate date = QLocale::c().toDate(name.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QLocale::c().toTime(
        name.mid(11), name.size() >= 17 ? QStringLiteral("HHmmss") : QStringLiteral("HHmm"));
    if (name.mid(10, 1) != u"_" || !date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, zone);
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

std::expected<QStringList, QString> prune(const QString& root, qint64 retention,
    const std::optional<QString>& keeping, const std::function<bool(const QString& snapshot)>& mayRemove)
{
    const QString folder = PathValidation::normalize(root);
    if (!holdsMarker(folder))
        return std::unexpected(
            QStringLiteral("Refusing to prune %1 because Marrowvale does not manage snapshots there.")
                .arg(root));
    const QStringList existing = snapshots(folder);
    if (retention <= 0 || existing.size() <= retention)
        return QStringList {};

    const std::optional<QString> kept
        = keeping ? std::optional(PathValidation::normalize(*keeping)) : std::nullopt;
    QStringList removed;
    for (const QString& candidate : existing.mid(retention)) {
        if (kept && PathValidation::normalize(candidate) == *kept)
            continue;
        // The candidate itself, never what a link in its place points at.
        if (!isSnapshotFolder(candidate))
            continue;
        if (mayRemove && !mayRemove(candidate))
            continue;
        // Unfinished before its first entry goes: a removal cut short (a kill, a power cut) leaves
        // something no listing counts, which the next run removes, never a version with files missing.
        const QString name = QFileInfo(candidate).fileName();
        try {
            noteUnfinished(folder, name);
        } catch (const PathValidationError& error) {
            return std::unexpected(QStringLiteral("An old snapshot could not be removed: ") + error.message);
        }
        const std::expected<void, QString> gone = TreeRemover::remove(candidate);
        // One that cannot be removed (something mounted inside, a read-only volume) stays listed, as
        // before: left unfinished, it would stop every next run, which could not remove it either.
        ::unlink(QFile::encodeName(unfinishedNote(folder, name)).constData());
        if (!gone)
            return std::unexpected(QStringLiteral("An old snapshot could not be removed: ") + gone.error());
        removed.append(candidate);
    }
    return removed;
}

std::expected<std::optional<QString>, QString> discardUnfinishedSnapshot(const RunPlan& plan)
{
    if (plan.mode != BackupMode::versioned || plan.targetIsRemote || !plan.snapshotPath
        || !plan.createdSnapshotFolder)
        return std::nullopt;
    const QFileInfo given(QDir::cleanPath(*plan.snapshotPath));
    const QString folder = PathValidation::normalize(given.path());
    const QString snapshot = folder + u'/' + given.fileName();
    const QString notRemoved
        = QStringLiteral("The unfinished snapshot %1 could not be removed: ").arg(snapshot);
    // The attempt made this folder: where it cannot be seen now (a drive pulled out, its driver gone), it
    // is still there for all anyone can tell, and the next run that sees it removes it.
    for (const QString& path : { snapshot, folder + u'/' + QLatin1String(markerFileName) }) {
        struct stat status { };
        const int error = lstat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
        const bool absent = error == ENOENT || error == ENOTDIR;
        if (absent && path == snapshot)
            return std::unexpected(notRemoved + QStringLiteral("the destination no longer shows it"));
        if (error != 0 && !absent)
            return std::unexpected(notRemoved
                + QStringLiteral("the destination cannot be reached (%1)")
                      .arg(QString::fromLocal8Bit(::strerror(error))));
    }
    if (!holdsMarker(folder) || !isSnapshotFolder(snapshot))
        return std::nullopt;
    static const QString linkDest = QStringLiteral("--link-dest=");
    for (const QString& argument : plan.arguments) {
        if (argument.startsWith(linkDest)
            && PathValidation::normalize(argument.mid(linkDest.size())) == snapshot)
            return std::nullopt;
    }
    try {
        removeOrThrow(snapshot, notRemoved);
        removeNote(unfinishedNote(folder, given.fileName()), snapshot);
    } catch (const PathValidationError& error) {
        return std::unexpected(error.message);
    }
    return snapshot;
}

} // namespace mv::VersionedStore

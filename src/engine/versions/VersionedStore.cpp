#include "engine/versions/VersionedStore.h"

#include "engine/place/FolderWalk.h"
#include "engine/place/TreeRemover.h"
#include "engine/run/RunPlan.h"
#include "engine/versions/SnapshotOrder.h"
#include "engine/versions/VersionsFolder.h"
#include "model/FileSystemError.h"
#include "model/PathValidation.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::VersionedStore {
namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

// Stops the step at what stands in the way at one of the program's names in `folder`.
void refuseWhatIsInTheWay(const VersionsFolder& folder)
{
    if (std::optional<PathValidationError> found = folder.inTheWay())
        throw *found;
}

// Notes in `folder` that the snapshot `name` is unfinished, where nothing stands yet; answers 0, or the
// error number that says why it could not (EEXIST: something stands there).
int noteUnfinished(const VersionsFolder& folder, const QString& name)
{
    const FileDescriptor note(
        ::openat(folder.descriptor(), QFile::encodeName(VersionsFolder::noteName(name)).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    return note.get() < 0 ? errno : 0;
}

QString notStarted(const QString& folder, const QString& name, int error)
{
    return QStringLiteral("The snapshot %1 could not be started in %2: %3")
        .arg(name, folder, errorText(error));
}

// Removes the user's own note about `name` (whose path is `snapshot`).
void removeNote(const VersionsFolder& folder, const QString& name, const QString& snapshot)
{
    if (::unlinkat(folder.descriptor(), QFile::encodeName(VersionsFolder::noteName(name)).constData(), 0) != 0
        && errno != ENOENT)
        throw PathValidationError(QStringLiteral("The note that %1 is unfinished could not be removed: %2")
                                      .arg(snapshot, errorText(errno)));
}

// Writes a small file where nothing stands yet; false when it could not be made.
bool createFile(int folder, const char* name, QByteArrayView content)
{
    const FileDescriptor file(
        ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return false;
    [[maybe_unused]] const ssize_t written = ::write(file.get(), content.data(), size_t(content.size()));
    return true;
}

// Removes the snapshot `name` of `folder`, never through a link; with `only`, only when it is that folder.
std::expected<void, QString> removeSnapshot(const VersionsFolder& folder, const QString& name,
    const std::optional<FolderIdentity>& only = std::nullopt)
{
    return TreeRemover::removeAt(
        folder.descriptor(), QFile::encodeName(name), folder.path() + u'/' + name, only);
}

} // namespace

void createMarkerIfMissing(const QString& folder)
{
    // The first step of a run that writes here: the one that asks how the volume shows what it makes.
    const std::optional<VersionsFolder> store = VersionsFolder::open(folder, VersionsFolder::Probe::anew);
    if (!store)
        return;
    refuseWhatIsInTheWay(*store);
    if (store->holdsMarker())
        return;
    // A marker alone would make every folder named like a snapshot that is already here one of ours.
    if (!store->holds(QLatin1String(recordedOnlyFileName))
        && !createFile(store->descriptor(), recordedOnlyFileName, recordedOnlyContent))
        return;
    createFile(store->descriptor(), markerFileName, markerContent);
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

QString makeSnapshot(const QString& folder, const QDateTime& time, FolderIdentity* made)
{
    const QStringList names = snapshotNameChoices(time);
    const std::optional<VersionsFolder> store
        = VersionsFolder::open(folder, VersionsFolder::Probe::unlessKnown);
    if (!store)
        throw PathValidationError(notStarted(folder, names.first(), errno));
    refuseWhatIsInTheWay(*store);
    for (const QString& name : names) {
        if (store->holds(name) || store->holds(VersionsFolder::noteName(name)))
            continue;
        if (const int error = noteUnfinished(*store, name); error == EEXIST)
            continue;
        else if (error != 0)
            throw PathValidationError(notStarted(folder, name, error));
        if (::mkdirat(store->descriptor(), QFile::encodeName(name).constData(), 0777) == 0) {
            // Known from here on by what was made, never by its name.
            const FileDescriptor snapshot = FolderWalk::into(store->descriptor(), QFile::encodeName(name));
            const std::optional<FolderIdentity> identity = FolderIdentity::ofOpen(snapshot.get());
            if (!identity)
                throw FileSystemError::folderNotCreated(folder + u'/' + name, errorText(errno));
            if (made)
                *made = *identity;
            return name;
        }
        const int error = errno;
        // The note is this call's own: nothing had it before.
        ::unlinkat(store->descriptor(), QFile::encodeName(VersionsFolder::noteName(name)).constData(), 0);
        if (error != EEXIST)
            throw FileSystemError::folderNotCreated(folder + u'/' + name, errorText(error));
    }
    throw PathValidationError(
        QStringLiteral("No new snapshot can be made in %1: snapshots named %2 to %3 are all there already.")
            .arg(folder, names.first(), names.last()),
        QStringLiteral("Wait a minute, then run the backup again."));
}

std::expected<void, QString> finishSnapshot(const QString& snapshotPath,
    const std::function<bool()>& stillWanted, const std::optional<FolderIdentity>& written)
{
    const QString snapshot = QDir::cleanPath(snapshotPath);
    const QString name = snapshot.section(u'/', -1);
    const auto unmarked = [&snapshot](const QString& why) {
        return std::unexpected(QStringLiteral("The snapshot %1 could not be marked complete (%2), so it will "
                                              "be removed before the next run.")
                                   .arg(snapshot, why));
    };
    const std::optional<VersionsFolder> store
        = VersionsFolder::open(snapshot.section(u'/', 0, -2), VersionsFolder::Probe::unlessKnown);
    if (!store)
        return unmarked(errorText(errno));
    // Only what finishing writes or removes: the record, and the snapshot's own note.
    if (const std::optional<PathValidationError> found
        = store->inTheWayAt({ QLatin1String(SnapshotOrder::recordFileName),
            QLatin1String(SnapshotOrder::partFileName), VersionsFolder::noteName(name), name }))
        return std::unexpected(
            QStringLiteral("The snapshot %1 could not be marked complete: %2").arg(snapshot, found->message));
    // What was renamed to its name since is never recorded as the version the run wrote.
    if (written && store->identityOf(name) != written)
        return std::unexpected(QStringLiteral(
            "The snapshot %1 could not be marked complete: another folder than the one this run "
            "wrote stands at its name now. It was left as it is, and is not counted as a "
            "version.")
                                   .arg(snapshot));
    QStringList names = store->recorded();
    names.removeIf([&](const QString& recorded) { return recorded == name || !store->holds(recorded); });
    names.append(name);
    if (stillWanted && !stillWanted())
        return std::unexpected(
            QStringLiteral("The snapshot %1 was left unfinished, as its run stopped.").arg(snapshot));
    // Recorded before the note goes: a snapshot that is a version is always in the record.
    if (const std::expected<void, QString> written = SnapshotOrder::write(store->descriptor(), names);
        !written)
        return unmarked(written.error());
    if (store->isOwnFile(VersionsFolder::noteName(name))
        && ::unlinkat(store->descriptor(), QFile::encodeName(VersionsFolder::noteName(name)).constData(), 0)
            != 0
        && errno != ENOENT)
        return unmarked(errorText(errno));
    return {};
}

QStringList discardUnfinishedSnapshots(const QString& folder)
{
    QStringList removed;
    const std::optional<VersionsFolder> store
        = VersionsFolder::open(folder, VersionsFolder::Probe::unlessKnown);
    if (!store)
        return removed;
    refuseWhatIsInTheWay(*store);
    if (!store->holdsMarker())
        return removed;
    for (const QString& name : store->unfinished()) {
        const QString snapshot = folder + u'/' + name;
        // Whatever stands at a noted name is the user's own folder, or nothing: anything else stopped the
        // step above.
        if (store->isOwnSnapshot(name)) {
            if (const std::expected<void, QString> gone = removeSnapshot(*store, name); !gone)
                throw PathValidationError(
                    QStringLiteral("The unfinished snapshot %1 could not be removed: ").arg(snapshot)
                    + gone.error());
            removed.append(snapshot);
        }
        removeNote(*store, name, snapshot);
    }
    // A snapshot the record names is finished: its note was left by a step cut short after recording it.
    for (const QString& name : store->notedButFinished())
        removeNote(*store, name, folder + u'/' + name);
    return removed;
}

bool isSnapshotName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4,6}\z)"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> latestSnapshot(
    const QString& root, const std::optional<QString>& excluding, FolderIdentity* seen)
{
    const std::optional<VersionsFolder> store = VersionsFolder::open(root);
    QStringList names = store ? store->snapshotNames() : QStringList();
    if (excluding)
        names.removeAll(*excluding);
    if (names.isEmpty())
        return std::nullopt;
    if (seen)
        *seen = store->identityOf(names.last()).value_or(FolderIdentity {});
    return root + u'/' + names.last();
}

QStringList snapshots(const QString& root)
{
    return listSnapshots(root).paths;
}

SnapshotList listSnapshots(const QString& root)
{
    SnapshotList listed;
    const std::optional<VersionsFolder> store = VersionsFolder::open(root);
    const QStringList names = store ? store->snapshotNames() : QStringList();
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        listed.paths.append(root + u'/' + *it);
    listed.namesMayBeExchanged = store && !names.isEmpty() && store->namesMayBeExchanged();
    return listed;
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
    const std::optional<VersionsFolder> store
        = VersionsFolder::open(folder, VersionsFolder::Probe::unlessKnown);
    if (const std::optional<PathValidationError> found = store ? store->inTheWay() : std::nullopt)
        return std::unexpected(QStringLiteral("Old snapshots were not removed: ") + found->message);
    if (!store || !store->holdsMarker())
        return std::unexpected(
            QStringLiteral("Refusing to prune %1 because Marrowvale does not manage snapshots there.")
                .arg(root));
    const QStringList names = store->snapshotNames();
    const qsizetype count = names.size();
    if (retention <= 0 || count <= retention)
        return QStringList {};

    const std::optional<QString> kept
        = keeping ? std::optional(PathValidation::normalize(*keeping)) : std::nullopt;
    const QString notRemoved = QStringLiteral("An old snapshot could not be removed: ");
    QStringList recorded = store->recorded();
    QStringList removed;
    // Newest of the old ones first.
    for (qsizetype i = count - retention - 1; i >= 0; --i) {
        const QString& name = names[i];
        const QString candidate = folder + u'/' + name;
        if ((kept && candidate == *kept) || (mayRemove && !mayRemove(candidate)))
            continue;
        // Unfinished before its first entry goes, and out of the record, whose word a note never
        // overrides: a removal cut short (a kill, a power cut) leaves something no listing counts, which
        // the next run removes, never a version with files missing.
        if (const int error = noteUnfinished(*store, name); error != 0)
            return std::unexpected(notRemoved + notStarted(folder, name, error));
        QStringList without = recorded;
        without.removeAll(name);
        std::expected<void, QString> gone = without == recorded
            ? std::expected<void, QString> {}
            : SnapshotOrder::write(store->descriptor(), without);
        if (gone)
            gone = removeSnapshot(*store, name);
        // One that cannot be removed (something mounted inside, a read-only volume) stays listed, as
        // before: left unfinished, it would stop every next run, which could not remove it either.
        if (!gone && without != recorded)
            SnapshotOrder::write(store->descriptor(), recorded);
        ::unlinkat(store->descriptor(), QFile::encodeName(VersionsFolder::noteName(name)).constData(), 0);
        if (!gone)
            return std::unexpected(notRemoved + gone.error());
        recorded = without;
        removed.append(candidate);
    }
    return removed;
}

std::expected<std::optional<QString>, QString> discardUnfinishedSnapshot(const RunPlan& plan)
{
    if (plan.mode != BackupMode::versioned || plan.targetIsRemote || !plan.snapshotPath
        || !plan.createdSnapshotFolder)
        return std::nullopt;
    const QString given = QDir::cleanPath(*plan.snapshotPath);
    const QString folder = PathValidation::normalize(given.section(u'/', 0, -2));
    const QString name = given.section(u'/', -1);
    const QString snapshot = folder + u'/' + name;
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
    const std::optional<VersionsFolder> store
        = VersionsFolder::open(folder, VersionsFolder::Probe::unlessKnown);
    if (!store || !store->holdsMarker() || !store->isOwnSnapshot(name))
        return std::nullopt;
    static const QString linkDest = QStringLiteral("--link-dest=");
    for (const QString& argument : plan.arguments) {
        if (argument.startsWith(linkDest)
            && PathValidation::normalize(argument.mid(linkDest.size())) == snapshot)
            return std::nullopt;
    }
    // Another folder at its name (one of the versions, renamed there) is no version this run discards: it
    // stays, and loses its note, which would have the next run remove it.
    const bool another = plan.snapshotIdentity && store->identityOf(name) != plan.snapshotIdentity;
    const std::expected<void, QString> gone = another
        ? std::unexpected(QStringLiteral("another folder than the one this run wrote stands at its name now, "
                                         "and was left as it is"))
        : removeSnapshot(*store, name, plan.snapshotIdentity);
    if (!gone && !another)
        return std::unexpected(notRemoved + gone.error());
    if (store->isOwnFile(VersionsFolder::noteName(name))) {
        try {
            removeNote(*store, name, snapshot);
        } catch (const PathValidationError& error) {
            return std::unexpected(error.message);
        }
    }
    if (!gone)
        return std::unexpected(notRemoved + gone.error());
    return snapshot;
}

} // namespace mv::VersionedStore

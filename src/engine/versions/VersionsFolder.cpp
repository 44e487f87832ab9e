/*
 * Opens a versioned destination folder once and looks, from that one descriptor and without
 * following links, at each of the program's names and each name that reads as a snapshot or a
 * note. It keeps their stat results and the user's own record of finished snapshots. Every later
 * question (marker, notes, finished snapshots and their order, what is in the way) is answered
 * from that single look, so the answers agree with each other even if the folder changes
 * afterwards. open() runs the look before it hands the object out, and othersMayRename() and
 * obstacle() turn what was seen into messages for the person.
 */
#include "engine/versions/VersionsFolder.h"

#include "engine/lease/FolderOwner.h"
#include "engine/place/FolderNames.h"
#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/VolumeProbe.h"
#include "engine/versions/SnapshotOrder.h"
#include "engine/versions/VersionedStore.h"
#include "model/VolumeInspector.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace mv {

namespace {

// The program's own names in the folder but the notes, whose entries count only when they are the user's.
// The writer's mark is not among them: another user's run may hold it (FolderLease).
const QStringList fixedNames { QLatin1String(VersionedStore::markerFileName),
    QLatin1String(VersionedStore::recordedOnlyFileName), QLatin1String(SnapshotOrder::recordFileName),
    QLatin1String(SnapshotOrder::partFileName), QLatin1String(FolderOwner::fileName) };

// The snapshot a note's name is about; none for any other name.
std::optional<QString> noteFor(const QString& name)
{
    // For example, the prefix followed by "2026-12-10_143005" gives "2026-12-10_143005". The
    // prefix followed by anything that isn't a snapshot name gives none, so such an entry is not
    // looked at as a note.
    const QString prefix = QLatin1String(VersionedStore::unfinishedNotePrefix);
    if (!name.startsWith(prefix) || !VersionedStore::isSnapshotName(name.mid(prefix.size())))
        return std::nullopt;
    return name.mid(prefix.size());
}

} // namespace

VersionsFolder::VersionsFolder(QString path, FileDescriptor folder)
    : m_path(std::move(path))
    , m_folder(std::move(folder))
    , m_markerName(QLatin1String(VersionedStore::markerFileName))
{
}

std::optional<VersionsFolder> VersionsFolder::open(const QString& path, Probe probe)
{
    if (path.isEmpty())
        return std::nullopt;
    // A negative descriptor means the path could not be opened as a folder, and nothing is looked
    // at.
    FileDescriptor folder = FolderWalk::start(path);
    if (folder.get() < 0)
        return std::nullopt;
    VersionsFolder opened(path, std::move(folder));
    // The effective uid is what isOwn() compares each entry's owner with.
    opened.m_self = ::geteuid();
    opened.m_keepsModes = VolumeInspector::traits(path).permissions;
    opened.m_mounted = VolumeProbe::mounted(opened.m_folder.get());
    // The volume's kind is asked once: one that keeps no modes keeps no owners either.
    if (opened.m_keepsModes) {
        const int descriptor = opened.m_folder.get();
        // anew always probes. unlessKnown takes a remembered result and probes only when there is
        // none. never takes only a remembered result.
        std::optional<VolumeProbe> found
            = probe == Probe::anew ? VolumeProbe::of(descriptor) : VolumeProbe::remembered(descriptor);
        if (!found && probe == Probe::unlessKnown)
            found = VolumeProbe::of(descriptor);
        // Unprobed, a look writes nothing: it goes by the mount, and on a FUSE mount (sshfs without idmap)
        // by whether the folder she made shows as hers.
        const VolumeProbe shown = found ? *found : VolumeProbe::looked(descriptor);
        opened.m_keepsOwners = shown.ownersShown;
        opened.m_modesStick = shown.modesStick;
    } else {
        // With owners not kept, isOwn() accepts every uid. m_modesStick keeps its default.
        opened.m_keepsOwners = false;
    }
    // The private constructor leaves m_seen and m_recorded empty, so every query depends on this
    // look having run.
    opened.look();
    return opened;
}

void VersionsFolder::look()
{
    const QByteArray record(SnapshotOrder::recordFileName);
    for (const QByteArray& encoded : FolderNames::in(m_folder.get())) {
        const QString name = QFile::decodeName(encoded);
        // Entries that are none of the program's names, notes or snapshot names are never stat-ed,
        // and they can neither count nor be in the way.
        if (!fixedNames.contains(name) && !noteFor(name) && !VersionedStore::isSnapshotName(name))
            continue;
        struct stat status { };
        // The record is judged and read through the same descriptor. If it were stat-ed by name
        // and then reopened, something swapped in between could be read. O_NOFOLLOW makes a link
        // fail to open, and O_NONBLOCK keeps a FIFO from blocking. Either failure falls through to
        // fstatat below, which stores the entry itself.
        if (encoded == record) {
            // Read from what was opened and judged, never from what a second look at the name finds.
            const FileDescriptor opened(
                ::openat(m_folder.get(), record.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (opened.get() >= 0 && ::fstat(opened.get(), &status) == 0) {
                m_seen.insert(name, status);
                // A record that isn't the user's own single-link file is seen, and so can be in
                // the way, but it is never read: m_recorded stays empty.
                if (isOwnFile(name))
                    m_recorded = SnapshotOrder::read(opened.get());
                continue;
            }
        }
        // When fstatat fails, the name stays out of m_seen and is treated as if nothing stood
        // there.
        if (::fstatat(m_folder.get(), encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            m_seen.insert(name, status);
    }
}

bool VersionsFolder::isOwn(const struct stat& status) const
{
    return !m_keepsOwners || status.st_uid == m_self;
}

bool VersionsFolder::isOwnFile(const QString& name) const
{
    const auto seen = m_seen.constFind(name);
    // A regular file with a second hard link is refused even when it is the user's.
    return seen != m_seen.cend() && S_ISREG(seen->st_mode) && seen->st_nlink == 1 && isOwn(*seen);
}

bool VersionsFolder::isOwnSnapshot(const QString& name) const
{
    const auto seen = m_seen.constFind(name);
    return seen != m_seen.cend() && S_ISDIR(seen->st_mode) && isOwn(*seen)
        && VersionedStore::isSnapshotName(name);
}

std::optional<FolderIdentity> VersionsFolder::identityOf(const QString& name) const
{
    const auto seen = m_seen.constFind(name);
    if (seen == m_seen.cend())
        return std::nullopt;
    return FolderIdentity::of(*seen);
}

QString VersionsFolder::noteName(const QString& snapshot)
{
    return QLatin1String(VersionedStore::unfinishedNotePrefix) + snapshot;
}

bool VersionsFolder::countsOnlyRecorded() const
{
    // Whatever stands at the note's name: anything there is read as strictly as the note.
    return !holdsMarker() || holds(QLatin1String(VersionedStore::recordedOnlyFileName));
}

QStringList VersionsFolder::unfinished() const
{
    QStringList names;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        const std::optional<QString> snapshot = noteFor(it.key());
        // A note counts only as the user's own single-link file, and the record overrides it: a
        // snapshot named there is finished.
        if (snapshot && isOwnFile(it.key()) && !m_recorded.contains(*snapshot))
            names << *snapshot;
    }
    names.sort();
    return names;
}

QStringList VersionsFolder::notedButFinished() const
{
    QStringList names;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        const std::optional<QString> snapshot = noteFor(it.key());
        if (snapshot && isOwnFile(it.key()) && m_recorded.contains(*snapshot))
            names << *snapshot;
    }
    names.sort();
    return names;
}

QStringList VersionsFolder::snapshotNames() const
{
    // Each recorded snapshot's position in the record is its finishing order.
    QHash<QString, qsizetype> finished;
    for (qsizetype position = 0; position < m_recorded.size(); ++position)
        finished.insert(m_recorded[position], position);
    const bool onlyRecorded = countsOnlyRecorded();
    const QStringList unfinishedNames = unfinished();
    const QSet<QString> notFinished(unfinishedNames.cbegin(), unfinishedNames.cend());
    QStringList names;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        // Kept: the user's own folder with a snapshot name, recorded when only recorded ones
        // count, and not noted unfinished.
        if (isOwnSnapshot(it.key()) && !(onlyRecorded && !finished.contains(it.key()))
            && !notFinished.contains(it.key()))
            names << it.key();
    }
    // Unrecorded names get -1, so they come first in name order, then recorded ones by position.
    // For example, a record [B, A] with unrecorded D and C sorts to C, D, B, A.
    std::sort(names.begin(), names.end(), [&finished](const QString& a, const QString& b) {
        const qsizetype first = finished.value(a, -1);
        const qsizetype second = finished.value(b, -1);
        return first != second ? first < second : a < b;
    });
    return names;
}

QStringList VersionsFolder::namesToCheck() const
{
    // Sorting and dropping duplicates give a stable order, so the same obstacle is reported first
    // each time.
    QStringList names = fixedNames;
    // A snapshot the user's bookkeeping speaks of, and every note.
    names += m_recorded;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        if (const std::optional<QString> snapshot = noteFor(it.key())) {
            names << it.key();
            // Only the user's own note makes its snapshot name one that is checked.
            if (isOwnFile(it.key()))
                names << *snapshot;
        }
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

std::optional<PathValidationError> VersionsFolder::inTheWay() const
{
    // A folder others may rename in is refused before any single name is looked at.
    if (std::optional<PathValidationError> renamable = othersMayRename())
        return renamable;
    return inTheWayAt(namesToCheck());
}

std::optional<PathValidationError> VersionsFolder::othersMayRename() const
{
    struct stat status { };
    // Where the volume keeps no modes, there is nothing to judge, and no refusal.
    if (!m_keepsModes || ::fstat(m_folder.get(), &status) != 0)
        return std::nullopt;
    // With noperm nothing checks the modes a share shows: whoever reaches it may write anything in it.
    const bool unchecked = m_mounted.permissionsUnchecked;
    if (!unchecked && !FolderSharing::othersMayRename(status, m_keepsOwners))
        return std::nullopt;
    // A folder owned by root is not counted as another user's. It falls to the branches below,
    // which go by modes and mount.
    const bool anotherOwns = m_keepsOwners && status.st_uid != m_self && status.st_uid != 0;
    const QString owner = RemovalRights::userName(status.st_uid);
    const QString ownFolder = QStringLiteral("choose a folder of your own for this backup's versions");
    QString why;
    QString remedy;
    if (anotherOwns) {
        why = QStringLiteral("it belongs to %1, who may rename anything in it").arg(owner);
        remedy = QStringLiteral("Choose a folder of your own for this backup's versions");
    } else if (unchecked || !m_modesStick) {
        // A chmod there answers success and changes nothing: only how the share is mounted decides.
        why = unchecked
            ? QStringLiteral(
                "its share is mounted with noperm, so nothing checks who writes there, and anyone "
                "on this computer may rename what is in it")
            : QStringLiteral(
                "others may write in it, and it is not sticky, so any of them may rename what is "
                "in it. Its modes come from how its share is mounted: chmod changes nothing there");
        remedy = QStringLiteral(
                     "Have the share mounted so that only you may write in it (for a Windows or Samba "
                     "share, uid= set to you and dir_mode=0755 in its mount options, without noperm), "
                     "or ")
            + ownFolder;
    } else {
        why = QStringLiteral(
            "others may write in it, and it is not sticky, so any of them may rename what is in "
            "it");
        // Only the folder's owner can make it sticky, so the remedy names the owner when it isn't
        // the user.
        remedy = status.st_uid == m_self
            ? QStringLiteral("Make it sticky (chmod +t “%1”), or ").arg(m_path) + ownFolder
            : QStringLiteral("Ask its owner (%1) or an administrator to make it sticky (chmod +t “%2”), or ")
                    .arg(owner, m_path)
                + ownFolder;
    }
    QString message
        = QStringLiteral("Marrowvale keeps no versions in “%1”: %2. There, no name tells one of your "
                         "versions from another, and a run could remove one it should keep.")
              .arg(m_path, why);
    QString after = QStringLiteral(", then run the backup again.");
    // What an earlier copy kept here stays hers: never pruned now, and its names no longer sure.
    if (const qsizetype kept = holdsMarker() ? snapshotNames().size() : 0; kept > 0) {
        message
            += QStringLiteral(" Your earlier versions here (%1) are still yours to restore, but they are no "
                              "longer pruned, and others may have exchanged their names: check a version's "
                              "files before you rely on its date.")
                   .arg(kept);
        after += QStringLiteral(" Remove your earlier versions from here once you no longer need them.");
    }
    // The person's remedy always ends by saying that nothing was written.
    return PathValidationError(message, remedy + after + QStringLiteral(" Nothing was written."));
}

std::optional<PathValidationError> VersionsFolder::inTheWayAt(const QStringList& names) const
{
    for (const QString& name : names) {
        if (std::optional<PathValidationError> found = obstacle(name))
            return found;
    }
    return std::nullopt;
}

std::optional<PathValidationError> VersionsFolder::obstacle(const QString& name) const
{
    const auto seen = m_seen.constFind(name);
    const bool snapshot = VersionedStore::isSnapshotName(name);
    // A name nothing stood at is no obstacle. A snapshot name needs the user's own folder, and any
    // other name the user's own single-link file.
    if (seen == m_seen.cend() || (snapshot ? isOwnSnapshot(name) : isOwnFile(name)))
        return std::nullopt;
    // What stands there is described from the status seen in the look and the folder's descriptor,
    // which together give the message's what, whose and remedy.
    const InTheWay found = InTheWay::at(m_folder.get(), QFile::encodeName(name), *seen);
    const QString path = m_path + u'/' + name;
    const QString text = snapshot
        ? QStringLiteral("“%1” is one of the versions Marrowvale keeps in this folder, but %2 stands there.")
        : QStringLiteral(
            "Marrowvale keeps the record of this folder's versions in “%1”, but %2 stands there.");
    return PathValidationError(text.arg(path, found.what()) + found.whose(), found.remedy());
}

} // namespace mv

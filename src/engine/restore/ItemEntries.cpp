#include "engine/restore/ItemEntries.h"

#include "engine/place/FolderSharing.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/VolumeProbe.h"
#include "model/Format.h"
#include "platform/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr mode_t othersWrite = S_IWGRP | S_IWOTH;

QString systemWords(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString joined(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// One walk of an item: what it found so far, and what is known of the backup's volume without writing in it
// (a restore reads the backup, it makes nothing there).
class Walker {
public:
    Walker(ItemEntries& found, ItemEntries::Walk walk, int backup)
        : m_found(found)
        , m_walk(walk)
        , m_volume(VolumeProbe::looked(backup))
        , m_mount(VolumeProbe::mounted(backup))
    {
    }

    bool isHers(const struct stat& status)
    {
        if (status.st_uid == ::geteuid())
            return true;
        m_found.ownersShown = m_volume.ownersShown;
        return !m_volume.ownersShown;
    }

    // Makes the folder open at `folder` (its status `status`, `name` in the backup) one whose entries no one
    // else can change: answers whether others could write in it before (its entries are judged by that),
    // or why its entries cannot be trusted, in the program's words.
    std::expected<bool, QString> settle(int folder, struct stat status, const QString& name)
    {
        const bool shared = FolderSharing::othersMayWrite(status);
        const bool hers = isHers(status);
        if (shared && hers) {
            if (m_walk == ItemEntries::Walk::settling) {
                if (::fchmod(folder, (status.st_mode & 07777) & ~othersWrite) != 0) {
                    const int error = errno;
                    // A share that shows her folders as another's, and lets only that user change their
                    // modes (CIFS mounted without uid= set to her, bindfs --map), refuses the change
                    // outright: as where the mount decides the modes, nothing there can be made hers alone.
                    if (error == EPERM && status.st_uid != ::geteuid() && decidesModes()) {
                        m_found.modesKept = false;
                        return shared;
                    }
                    return std::unexpected(
                        QStringLiteral("others may write in it, and Marrowvale could not make it yours alone "
                                       "(%1)")
                            .arg(systemWords(error)));
                }
                // Where the mount decides the modes (a share mounted with dir_mode=0777, bindfs --perms), a
                // change of mode succeeds and changes nothing. Nothing there can be made hers alone, and
                // anyone who may write on the share may change any of it whatever the program does:
                // refusing would protect nothing and keep her backup from her, so it is read as it stands
                // and the restore says so. Anywhere else a change that does not stick is no way of the
                // volume's, and nothing is read.
                struct stat changed { };
                const bool seen = ::fstat(folder, &changed) == 0;
                const bool kept = seen && (changed.st_mode & othersWrite) == 0;
                if (!kept && (!seen || !decidesModes()))
                    return std::unexpected(
                        QStringLiteral("others may write in it, and its volume did not keep the change that "
                                       "would have made it yours alone"));
                if (!kept) {
                    m_found.modesKept = false;
                    return shared;
                }
                m_found.madeHersAlone.append(name);
            }
            status.st_mode &= ~othersWrite;
        }
        if (FolderSharing::othersMayRename(status, !hers))
            return std::unexpected(
                QStringLiteral("it belongs to %1, and others may rename what it holds while it is read")
                    .arg(RemovalRights::userName(status.st_uid)));
        return shared;
    }

    // Appends what the folder open at `folder` holds, named below `prefix`; its entries are another user's
    // where `shared` (others could write in it) and they are not this user's. Answers why it could not be
    // read, if it could not.
    std::optional<QString> collect(int folder, bool shared, const QString& prefix, const QString& inBackup)
    {
        // The listing gets a descriptor of its own: closedir closes it.
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(
            ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), ::closedir);
        if (!listing)
            return systemWords(errno);
        QList<QByteArray> names;
        errno = 0;
        while (const dirent* entry = ::readdir(listing.get())) {
            const QByteArray raw(entry->d_name);
            if (raw != "." && raw != ".." && raw != PartialFolder::folderName)
                names.append(raw);
            errno = 0;
        }
        if (errno != 0)
            return systemWords(errno);
        // In the order of their names, whatever order the folder lists them in.
        std::sort(names.begin(), names.end());
        for (const QByteArray& raw : std::as_const(names)) {
            const QString name = QFile::decodeName(raw);
            struct stat status { };
            if (::fstatat(folder, raw.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                // rsync tries it and says what it finds.
                m_found.entries.append({ joined(prefix, name), 0 });
                continue;
            }
            if (shared && !isHers(status)) {
                m_found.others.append({ joined(prefix, name), RemovalRights::userName(status.st_uid) });
                continue;
            }
            enter(folder, raw, status, joined(prefix, name), joined(inBackup, name));
        }
        return std::nullopt;
    }

    // Appends the entry `raw` of the folder open at `folder`, and for a folder what it holds; a folder that
    // cannot be read safely is left out with why.
    void enter(int folder, const QByteArray& raw, const struct stat& status, const QString& name,
        const QString& inBackup)
    {
        if (!S_ISDIR(status.st_mode)) {
            m_found.entries.append({ name, mode_t(status.st_mode & S_IFMT) });
            return;
        }
        const FileDescriptor inner = FolderWalk::into(folder, raw);
        struct stat opened { };
        if (inner.get() < 0 || ::fstat(inner.get(), &opened) != 0) {
            m_found.leftOut.append(
                { name, QStringLiteral("it could not be opened (%1)").arg(systemWords(errno)) });
            return;
        }
        const std::expected<bool, QString> shared = settle(inner.get(), opened, inBackup);
        if (!shared) {
            m_found.leftOut.append({ name, shared.error() });
            return;
        }
        const qsizetype at = m_found.entries.size();
        m_found.entries.append({ name, S_IFDIR });
        if (const std::optional<QString> unread = collect(inner.get(), *shared, name, inBackup)) {
            m_found.entries.resize(at);
            m_found.leftOut.append({ name, QStringLiteral("it could not be read (%1)").arg(*unread) });
        }
    }

private:
    // Whether the backup's mount decides its modes: a probe found a mode there does not stick, its options
    // say so, or a FUSE driver shows what modes it likes.
    bool decidesModes() const { return !m_volume.modesStick || m_mount.fromDriver; }

    ItemEntries& m_found;
    ItemEntries::Walk m_walk;
    VolumeProbe m_volume;
    MountedModes m_mount;
};

} // namespace

std::expected<ItemEntries, QString> ItemEntries::of(
    int backup, const QString& folder, const QString& relative, Walk walk)
{
    ItemEntries found;
    Walker walker(found, walk, backup);
    FileDescriptor current(::fcntl(backup, F_DUPFD_CLOEXEC, 0));
    struct stat status { };
    if (current.get() < 0 || ::fstat(current.get(), &status) != 0)
        return std::unexpected(
            QStringLiteral("The backup folder %1 could not be read: %2.").arg(folder, systemWords(errno)));
    const std::expected<bool, QString> topShared = walker.settle(current.get(), status, QString());
    if (!topShared)
        return std::unexpected(QStringLiteral("Nothing is restored from the backup folder %1: %2.")
                                   .arg(folder, topShared.error()));
    bool shared = *topShared;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        if (const std::optional<QString> unread = walker.collect(current.get(), shared, QString(), QString()))
            return std::unexpected(
                QStringLiteral("The backup folder %1 could not be read: %2.").arg(folder, *unread));
        return found;
    }
    // The way down to the item: each folder on it is judged and made safe as the item's own folders are.
    QString way;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QByteArray raw = QFile::encodeName(parts[index]);
        const bool isItem = index == parts.size() - 1;
        if (::fstatat(current.get(), raw.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // rsync tries the item and says what it finds, as it does for any entry gone since the plan.
            if (isItem) {
                found.entries.append({ parts[index], 0 });
                return found;
            }
            return std::unexpected(
                QStringLiteral("The folder holding “%1” is no longer in the backup %2: %3. Nothing of it is "
                               "restored.")
                    .arg(relative, folder, systemWords(errno)));
        }
        const QString inBackup = joined(way, parts[index]);
        if (shared && !walker.isHers(status)) {
            if (isItem) {
                found.others.append({ parts[index], RemovalRights::userName(status.st_uid) });
                return found;
            }
            return std::unexpected(
                QStringLiteral(
                    "The folder “%1” in the backup %2 belongs to %3, not to you, in a folder others "
                    "may write in, so nothing below it is restored: “%4”.")
                    .arg(inBackup, folder, RemovalRights::userName(status.st_uid), relative));
        }
        if (isItem) {
            walker.enter(current.get(), raw, status, parts[index], inBackup);
            return found;
        }
        FileDescriptor next = FolderWalk::into(current.get(), raw);
        struct stat opened { };
        if (next.get() < 0 || ::fstat(next.get(), &opened) != 0)
            return std::unexpected(QStringLiteral("The folder “%1” in the backup %2 could not be opened: %3.")
                                       .arg(inBackup, folder, systemWords(errno)));
        const std::expected<bool, QString> nextShared = walker.settle(next.get(), opened, inBackup);
        if (!nextShared)
            return std::unexpected(
                QStringLiteral("Nothing is restored from “%1” in the backup %2: the folder "
                               "“%3” on the way to it is not safe to read: %4.")
                    .arg(relative, folder, inBackup, nextShared.error()));
        current = std::move(next);
        shared = *nextShared;
        way = inBackup;
    }
    return found;
}

QString ItemEntries::told(const QList<LeftOut>& folders, OthersEntry::Tense tense)
{
    const LeftOut& first = folders.first();
    const bool past = tense == OthersEntry::Tense::was;
    QString text = QStringLiteral("“%1” in the backup %2 restored: %3.")
                       .arg(first.name, past ? QStringLiteral("was not") : QStringLiteral("will not be"),
                           first.reason);
    const qsizetype more = folders.size() - 1;
    if (more > 0) {
        const QString counted
            = Format::counted(more, QStringLiteral("more folder"), QStringLiteral("more folders"));
        const QString verb = !past ? QStringLiteral("will be")
            : more == 1            ? QStringLiteral("was")
                                   : QStringLiteral("were");
        text += QStringLiteral(" %1 %2 left out as well; the log names them.").arg(counted, verb);
    }
    return text;
}

QStringList ItemEntries::notes() const
{
    QStringList notes;
    if (!madeHersAlone.isEmpty()) {
        const QString first = madeHersAlone.first().isEmpty()
            ? QStringLiteral("The backup folder")
            : QStringLiteral("Your folder “%1” in the backup").arg(madeHersAlone.first());
        QString text = first
            + QStringLiteral(
                ", which others could write in, was made yours alone before it was read, so that "
                "no one could change what was restored while it was read; what was restored "
                "from it does not let others write in it either.");
        const qsizetype more = madeHersAlone.size() - 1;
        if (more > 0)
            text += QStringLiteral(" %1 of yours %2 made yours alone the same way.")
                        .arg(Format::counted(
                                 more, QStringLiteral("more folder"), QStringLiteral("more folders")),
                            more == 1 ? QStringLiteral("was") : QStringLiteral("were"));
        notes.append(text);
    }
    if (!modesKept)
        notes.append(QStringLiteral(
            "The backup's share decides the modes of its folders by how it is mounted, so Marrowvale could "
            "not make your folders in the backup yours alone before it read them: anyone who may write on "
            "that share could have changed what was restored."));
    if (!ownersShown)
        notes.append(QStringLiteral(
            "The backup's volume shows every file as another user's, so Marrowvale could not tell your files "
            "from what others may have put there: everything in the backup was restored. A volume that shows "
            "owners (sshfs with -o idmap=user, for instance) lets a restore leave out what is not yours."));
    return notes;
}

} // namespace mv

#pragma once

#include "engine/place/ItemOwners.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mv {

// The folder a lease is about, on this computer's file system (LocalLeasePlace) or on a server
// (ServerLeasePlace). Each file is created only where nothing stands, read only when it is a file itself
// (never through a link), rewritten or removed only when it is this lease's, and replaced only when it is
// this user's. A stale mark is removed whoever's it is, where this user may, and only as it was judged. What
// it writes anyone who may write in the folder may read, whatever the user's umask: another user's run must
// tell a live mark from a left one. Every call blocks on the folder: worker threads only.
class LeasePlace {
public:
    // What the folder holds at a name the lease asked to create or read.
    struct Entry {
        // `unreadable`: a file this user may not read (another user's, made with a strict umask).
        enum class Kind { made, file, unreadable, gone, other, failed };
        Kind kind = Kind::failed;
        // A file's; for an unreadable one what can be seen of it without reading it (its inode, size and
        // time of change), which changes as its writer writes it again.
        QByteArray content;
        QString failure; // why nothing could be made or read

        static Entry failedWith(QString why) { return { Kind::failed, {}, std::move(why) }; }
    };

    // Whose a file in the folder is.
    using Owners = ItemOwners;

    // How writing a held mark again, or removing it, went: `lost` when it is not the lease's own any more.
    enum class RewriteOutcome { written, lost, failed };
    enum class RemovalOutcome { removed, lost, failed };
    // How removing a stale mark went: `kept` when it changed since it was judged, and stays; `refused` when
    // this user may not move it.
    enum class StaleRemovalOutcome { removed, kept, refused };

    virtual ~LeasePlace() = default;
    // The folder's name for the sightings.
    virtual QString key() const = 0;
    // Creates `name` holding `content` where nothing stands; else reads what stands there.
    virtual Entry create(const QString& name, const QByteArray& content) = 0;
    // Moves `name` aside, under a name of `token`'s, and removes it when it still says `seen` (or,
    // unreadable, still looks as it did); puts it back otherwise. `removed` when nothing stands at `name` any
    // more.
    virtual StaleRemovalOutcome removeStale(const QString& name, const QByteArray& seen, const QString& token)
        = 0;
    // Replaces `name` whole with `content`, written beside it under a name of `token`'s, when `name` is a
    // file of this user's; false, leaving it, when it is another user's, or a link or anything else.
    virtual bool replace(const QString& name, const QByteArray& content, const QString& token) = 0;
    // Writes `content` over `name`, which is as long, when it is the mark of the take `token`.
    virtual RewriteOutcome rewrite(const QString& name, const QString& token, const QByteArray& content) = 0;
    // Removes `name` when it is the mark of the take `token`, leaving the folder's times as the transfer left
    // them (rsync gives the target folder the source's).
    virtual RemovalOutcome remove(const QString& name, const QString& token) = 0;
    // Whose `name` is; none when nothing stands there or it cannot be told.
    virtual std::optional<Owners> owners(const QString& name) = 0;
    // Says where, in a failure's words.
    virtual QString where() const = 0;
};

} // namespace mv

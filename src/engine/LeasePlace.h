#pragma once

#include <QByteArray>
#include <QString>

namespace mv {

// The folder a lease is about, on this computer's file system (LocalLeasePlace) or on a server
// (ServerLeasePlace). Each file is created only where nothing stands, read only when it is a file itself
// (never through a link), and replaced or removed only when it is this lease's. Every call blocks on the
// folder: worker threads only.
class LeasePlace {
public:
    // What stands at a name the lease asked to create.
    struct Standing {
        enum class Kind { made, file, gone, other, failed };
        Kind kind = Kind::failed;
        QByteArray content; // a file's
        QString failure; // why nothing could be made or read

        static Standing failedWith(QString why) { return { Kind::failed, {}, std::move(why) }; }
    };

    // How writing a held mark again, or removing it, went: `lost` when it is not the lease's own any more.
    enum class Rewritten { written, lost, failed };
    enum class Removal { removed, lost, failed };

    virtual ~LeasePlace() = default;
    // The folder's name for the sightings.
    virtual QString key() const = 0;
    // Creates `name` holding `content` where nothing stands; else reads what stands there.
    virtual Standing create(const QString& name, const QByteArray& content) = 0;
    // Moves `name` aside and removes it when it still says `seen`; puts it back otherwise. Whether nothing
    // stands at `name` any more.
    virtual bool setAside(const QString& name, const QByteArray& seen, const QString& hold) = 0;
    // Replaces `name` whole with `content`.
    virtual bool replace(const QString& name, const QByteArray& content, const QString& hold) = 0;
    // Writes `content` over `name`, which is as long, when it is the mark of `hold`.
    virtual Rewritten rewrite(const QString& name, const QString& hold, const QByteArray& content) = 0;
    // Removes `name` when it is the mark of `hold`, leaving the folder's times as the transfer left them
    // (rsync gives the target folder the source's).
    virtual Removal remove(const QString& name, const QString& hold) = 0;
    // Says where, in a failure's words.
    virtual QString where() const = 0;
};

} // namespace mv

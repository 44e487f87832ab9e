#pragma once

#include "platform/FileDescriptor.h"
#include "platform/VolumeLane.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <ctime>
#include <memory>

#include <qcoro/qcorotask.h>

struct stat;

namespace mv {

class ReadDigest;
class UploadControl;

// A file of a job's source as an upload reads it. Every call on it (the opening, each read, the last look,
// the closing) runs on a worker through the run's volume lane, never on the main thread: a share that stops
// answering holds one call, and a cancel of the run ends the wait for it at once (laneAnswer). The file is
// opened without following a link and without waiting on a FIFO, and only a regular file is read. Its
// descriptor is shared by the calls that use it and closed by the last of them, on a worker: closing a file
// asks its share too. Main thread; the lane outlives it, `control` (none: an upload no run controls) the
// awaits of its calls.
class SourceFile {
public:
    // What says that a file was written to: its size and its change times, to the nanosecond.
    struct Facts {
        qint64 size = 0;
        timespec modified {};
        timespec changed {};

        static Facts of(const struct stat& facts);
        bool operator==(const Facts& other) const;
    };
    // A piece of the file as it goes out: read and added to the digest in one pass, while the bytes are
    // still in the cache, and sent from the same buffer.
    struct Piece {
        qint64 offset = -1;
        QByteArray bytes;
        QString failure; // why the piece could not be read whole
    };
    // What the opening found, and the file's first piece, read with it.
    struct Opened {
        Facts facts;
        Piece first;
    };

    SourceFile(VolumeLane& lane, QString path, UploadControl* control);
    // A descriptor still open is closed by a last call on the lane.
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const QString& path() const { return m_path; }

    // Opens the file and reads its first `firstLength` bytes or fewer into `digest`. A file read whole
    // this way is looked at again and closed in the same call. Throws FileSystemError naming the file and
    // what went wrong, or GoogleDriveError::cancelled().
    QCoro::Task<Opened> open(std::shared_ptr<ReadDigest> digest, qint64 firstLength);
    // Starts reading exactly `length` bytes at `offset`, added to `digest`: a file now too short to hold
    // them is a failure of the piece. Its answer is taken with laneAnswer (or piece()).
    QFuture<VolumeAnswer<Piece>> startRead(std::shared_ptr<ReadDigest> digest, qint64 offset, qint64 length);
    // The piece a read answers. Throws GoogleDriveError::cancelled() or, for a refused call, FileSystemError.
    QCoro::Task<Piece> piece(QFuture<VolumeAnswer<Piece>> reading);
    // Adds the file's bytes from what `digest` counted up to `end`; the cause when they cannot be read.
    QCoro::Task<QString> hashUpTo(std::shared_ptr<ReadDigest> digest, qint64 end);
    // Whether the file was written to, resized or replaced in place since it was opened, up to its closing
    // (a file that cannot be looked at counts as changed); closes it.
    QCoro::Task<bool> changedSinceOpened();

private:
    // What a call that the lane refused throws: it is left to no one when it was not wanted any more.
    [[noreturn]] void refused(const VolumeNotAnswering& refusal) const;

    VolumeLane& m_lane;
    QString m_path;
    UploadControl* m_control;
    std::shared_ptr<FileDescriptor> m_descriptor = std::make_shared<FileDescriptor>();
    Facts m_opened;
    bool m_closed = false; // by a call, after its last look
    bool m_changed = false; // found by that look
    // Calls start only while the file is wanted: those still waiting for a share when it goes never do.
    std::shared_ptr<bool> m_wanted = std::make_shared<bool>(true);
};

} // namespace mv

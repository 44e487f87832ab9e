#pragma once

#include "platform/FileDescriptor.h"
#include "platform/VolumeLane.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <ctime>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

struct stat;

namespace mv {

class ReadDigest;
class UploadControl;

// What says that a file was written to: its size and its change times, to the nanosecond.
struct SourceFacts {
    qint64 size = 0;
    timespec modified {};
    timespec changed {};

    static SourceFacts of(const struct stat& facts);
    bool operator==(const SourceFacts& other) const;
};

// A piece of a source file as it goes out: read and added to the digest in one pass, while the bytes are
// still in the cache, and sent from the same buffer.
struct SourcePiece {
    qint64 offset = -1;
    QByteArray bytes;
    QString failure; // why the piece could not be read whole
};

// What the opening of a source file found, and the file's first piece, read with it.
struct SourceOpened {
    SourceFacts facts;
    SourcePiece first;
};

// A small file read whole, looked at again and closed before its upload asked for it
// (SourceFile::readAhead()): what its opening answers.
struct SourceReadEarly {
    std::expected<SourceOpened, QString> opened; // or why it could not be opened
    bool changed = false; // while it was read
    std::shared_ptr<ReadDigest> digest;
};

// A file of a job's source as an upload reads it. Every call on it (the opening, each read, the last look,
// the closing) runs on a worker through the run's volume lane, never on the main thread: a share that stops
// answering holds one call, and a cancel of the run ends the wait for it at once (laneAnswer). The file is
// opened without following a link and without waiting on a FIFO, and only a regular file is read. Its
// descriptor is shared by the calls that use it and closed by the last of them, on a worker: closing a file
// asks its share too. What is read is added to the file's digest, each byte once. Main thread; the lane
// outlives it, `control` (none: an upload no run controls) the awaits of its calls.
class SourceFile {
public:
    using Facts = SourceFacts;
    using Piece = SourcePiece;
    using Opened = SourceOpened;
    using ReadEarly = SourceReadEarly;
    // A batch's answer, in the order of its paths: none for a file left to its upload to open (it had
    // grown beyond the limit, or a read failed, which the upload then tells).
    using ReadEarlyBatch = QList<std::optional<ReadEarly>>;

    // Reads each of `paths` whole, when it holds at most `limit` bytes, in one call on `lane`: handing a
    // file to a worker and its answer back costs more than reading a small one. Not started unless `wanted`.
    static QFuture<VolumeAnswer<ReadEarlyBatch>> readAhead(
        VolumeLane& lane, QStringList paths, std::function<bool()> wanted, qint64 limit);

    SourceFile(VolumeLane& lane, QString path, UploadControl* control);
    // `early`: the file was read already (none: it was not), and open() answers what was read.
    SourceFile(VolumeLane& lane, QString path, UploadControl* control, std::optional<ReadEarly> early);
    // A descriptor still open is closed by a last call on the lane.
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const QString& path() const { return m_path; }

    // The digest of what was read so far. Left alone by the caller while a read is under way.
    const ReadDigest& digest() const { return *m_digest; }

    // Opens the file and reads its first `firstLength` bytes or fewer. A file read whole this way is looked
    // at again and closed in the same call. Throws FileSystemError naming the file and what went wrong, or
    // GoogleDriveError::cancelled().
    QCoro::Task<Opened> open(qint64 firstLength);
    // Starts reading exactly `length` bytes at `offset`: a file now too short to hold them is a failure of
    // the piece. Its answer is taken with laneAnswer (or piece()).
    QFuture<VolumeAnswer<Piece>> startRead(qint64 offset, qint64 length);
    // The piece a read answers. Throws GoogleDriveError::cancelled() or, for a refused call, FileSystemError.
    QCoro::Task<Piece> piece(QFuture<VolumeAnswer<Piece>> reading);
    // Adds the file's bytes from what the digest counted up to `end`; the cause when they cannot be read.
    QCoro::Task<QString> hashUpTo(qint64 end);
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
    // Read on workers, which hold it as long as they need it.
    std::shared_ptr<ReadDigest> m_digest;
    std::optional<ReadEarly> m_early;
    Facts m_opened;
    bool m_closed = false; // by a call, after its last look
    bool m_changed = false; // found by that look
    // Calls start only while the file is wanted: those still waiting for a share when it goes never do.
    std::shared_ptr<bool> m_wanted = std::make_shared<bool>(true);
};

} // namespace mv

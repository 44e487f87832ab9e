/*
 * Reads a job's source files for upload through a volume lane, so each open, read, look and close
 * runs on a worker and not on the main thread. open() either hands back what readAhead() already
 * read or opens the file on the lane and reads its first piece. startRead() with piece(), and
 * hashUpTo(), read further and feed the shared digest. changedSinceOpened() compares fstat facts
 * with those taken at opening, then closes the file. Each lane call holds the descriptor and
 * digest through shared pointers, and a weak pointer to m_wanted keeps calls still waiting from
 * starting once the SourceFile is gone.
 */
#include "google/SourceFile.h"

#include "google/LaneCall.h"
#include "google/ReadDigest.h"
#include "model/FileSystemError.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <utility>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

QString systemError()
{
    // strerror reads errno, so this must run right after the failing call, before anything else
    // can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Exactly `length` bytes at `offset`; a file now too short to hold them is a local failure, not Drive's.
SourceFile::Piece readCounted(int descriptor, ReadDigest& digest, qint64 offset, qint64 length)
{
    // If a read fails, the piece goes back with its bytes partly filled and `failure` set.
    SourceFile::Piece piece { offset, QByteArray(length, Qt::Uninitialized), {} };
    qint64 done = 0;
    while (done < length) {
        const ssize_t count
            = ::pread(descriptor, piece.bytes.data() + done, size_t(length - done), offset + done);
        // A signal cut the read short before anything was read: the same position is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            piece.failure = systemError();
            return piece;
        }
        // End of file before `length` bytes: with offset 0 and length 100 on a file now 60 bytes
        // long, the first read gives 60 and the next gives 0.
        if (count == 0) {
            piece.failure = QStringLiteral("it became shorter than when its upload began");
            return piece;
        }
        done += count;
    }
    // The digest gets the piece only once all of it has been read, so a failed piece adds nothing.
    digest.add(offset, piece.bytes);
    return piece;
}

// Whether the open file is still as it was opened; one that cannot be looked at counts as changed.
bool changedSince(int descriptor, const SourceFile::Facts& opened)
{
    struct stat facts { };
    // When fstat fails the file counts as changed; otherwise size and both nanosecond timestamps
    // must all match.
    return ::fstat(descriptor, &facts) != 0 || !(SourceFile::Facts::of(facts) == opened);
}

// What an opening call answers: the facts and the first piece, or why the file is not read.
struct Opening {
    SourceFile::Opened opened;
    bool closed = false; // read whole, looked at again and closed
    bool changed = false; // found by that look
};

std::expected<Opening, QString> openOnWorker(
    const QString& path, FileDescriptor& descriptor, ReadDigest& digest, qint64 firstLength)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO with no writer, which the S_ISREG check then rejects.
    descriptor.reset(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::unexpected(
            QStringLiteral("The file “%1” could not be opened: %2.").arg(path, systemError()));
    struct stat facts { };
    if (::fstat(descriptor.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        // A file that is not regular is closed here, before the error goes back.
        descriptor.reset();
        return std::unexpected(
            QStringLiteral("The file “%1” is not a regular file and was not uploaded.").arg(path));
    }
    Opening opening;
    opening.opened.facts = SourceFile::Facts::of(facts);
    const qint64 size = opening.opened.facts.size;
    // With firstLength 1 MiB and a 300-byte file, length is 300 and the whole file is read. An
    // empty file reads nothing but still has length == size, so it is closed at once.
    const qint64 length = std::min(firstLength, size);
    if (length >= 1)
        opening.opened.first = readCounted(descriptor.get(), digest, 0, length);
    // After a failed first read the descriptor stays open and `closed` stays false.
    if (length == size && opening.opened.first.failure.isEmpty()) {
        // Nothing more is read: what was read is judged now, and the file let go of.
        opening.changed = changedSince(descriptor.get(), opening.opened.facts);
        opening.closed = true;
        descriptor.reset();
    }
    return opening;
}

} // namespace

SourceFacts SourceFacts::of(const struct stat& facts)
{
    return { facts.st_size, facts.st_mtim, facts.st_ctim };
}

bool SourceFacts::operator==(const SourceFacts& other) const
{
    return size == other.size && modified.tv_sec == other.modified.tv_sec
        && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
        && changed.tv_nsec == other.changed.tv_nsec;
}

QFuture<VolumeAnswer<SourceFile::ReadEarlyBatch>> SourceFile::readAhead(
    VolumeLane& lane, QStringList paths, std::function<bool()> wanted, qint64 limit)
{
    // One lane call opens every path in turn.
    return lane.run(
        paths, std::move(wanted),
        [paths, limit] {
            ReadEarlyBatch batch;
            batch.reserve(paths.size());
            for (const QString& path : paths) {
                FileDescriptor descriptor;
                // Each file gets its own digest, which its SourceFile later takes over through
                // ReadEarly.
                auto digest = std::make_shared<ReadDigest>();
                const std::expected<Opening, QString> opening
                    = openOnWorker(path, descriptor, *digest, limit);
                if (!opening) {
                    // An open failure is kept, so that the upload's open() throws it.
                    batch.append(ReadEarly { std::unexpected(opening.error()), false, digest });
                } else if (!opening->closed) {
                    // Its upload opens it again and reads it as any larger file: nothing stays open here.
                    batch.append(std::nullopt);
                } else {
                    batch.append(ReadEarly { opening->opened, opening->changed, digest });
                }
            }
            return batch;
        },
        VolumeLane::WhenSilent::wait);
}

SourceFile::SourceFile(VolumeLane& lane, QString path, UploadControl* control)
    : SourceFile(lane, std::move(path), control, std::nullopt)
{
}

SourceFile::SourceFile(VolumeLane& lane, QString path, UploadControl* control, std::optional<ReadEarly> early)
    : m_lane(lane)
    , m_path(std::move(path))
    , m_control(control)
    , m_digest(early ? early->digest : std::make_shared<ReadDigest>())
    , m_early(std::move(early))
{
    // Read, looked at and closed by the call that read it.
    if (m_early)
        m_closed = true;
}

SourceFile::~SourceFile()
{
    // Already closed by a lane call: nothing is left to close.
    if (m_closed)
        return;
    // The last holder closes it, on its worker: this call, or a read still waiting on the share. Wanted
    // whatever happens.
    m_lane.run(
        { m_path }, [descriptor = std::move(m_descriptor)] {}, VolumeLane::WhenSilent::wait);
}

void SourceFile::refused(const VolumeNotAnswering& refusal) const
{
    throw FileSystemError(refusal.sentence());
}

QCoro::Task<SourceFile::Opened> SourceFile::open(qint64 firstLength)
{
    if (m_early) {
        // Clearing m_early means a second open() goes to the lane.
        const ReadEarly early = *std::exchange(m_early, std::nullopt);
        if (!early.opened)
            throw FileSystemError(early.opened.error());
        m_opened = early.opened->facts;
        m_changed = early.changed;
        co_return *early.opened;
    }
    QFuture<VolumeAnswer<std::expected<Opening, QString>>> opening = m_lane.run(
        { m_path }, [wanted = std::weak_ptr<bool>(m_wanted)] { return !wanted.expired(); },
        [path = m_path, descriptor = m_descriptor, digest = m_digest, firstLength] {
            return openOnWorker(path, *descriptor, *digest, firstLength);
        },
        VolumeLane::WhenSilent::wait);
    auto answering = laneAnswer(opening, m_control);
    const VolumeAnswer<std::expected<Opening, QString>> answer = co_await answering;
    // refused() always throws.
    if (!answer)
        refused(answer.error());
    if (!*answer) {
        // openOnWorker already let go of the descriptor on each failure it reports.
        m_closed = true; // by the call that found it unusable
        throw FileSystemError(answer->error());
    }
    const Opening& opened = **answer;
    m_opened = opened.opened.facts;
    // When the file was read whole and closed, changedSinceOpened() answers m_changed without
    // another lane call.
    m_closed = opened.closed;
    m_changed = opened.changed;
    co_return opened.opened;
}

QFuture<VolumeAnswer<SourceFile::Piece>> SourceFile::startRead(qint64 offset, qint64 length)
{
    return m_lane.run(
        { m_path }, [wanted = std::weak_ptr<bool>(m_wanted)] { return !wanted.expired(); },
        [descriptor = m_descriptor, digest = m_digest, offset, length] {
            // The call holds the descriptor and digest by shared pointer, so it can still read
            // after this object is gone.
            return readCounted(descriptor->get(), *digest, offset, length);
        },
        VolumeLane::WhenSilent::wait);
}

QCoro::Task<SourceFile::Piece> SourceFile::piece(QFuture<VolumeAnswer<Piece>> reading)
{
    auto answering = laneAnswer(reading, m_control);
    VolumeAnswer<Piece> answer = co_await answering;
    if (!answer)
        refused(answer.error());
    co_return std::move(*answer);
}

QCoro::Task<QString> SourceFile::hashUpTo(qint64 end)
{
    QFuture<VolumeAnswer<QString>> hashing = m_lane.run(
        { m_path }, [wanted = std::weak_ptr<bool>(m_wanted)] { return !wanted.expired(); },
        [descriptor = m_descriptor, digest = m_digest, end]() -> QString {
            // The buffer holds at most 1 MiB: with end at 3 MiB and nothing counted yet, the reads
            // start at 0, 1 MiB and 2 MiB.
            QByteArray buffer(std::min<qint64>(end, 1024 * 1024), Qt::Uninitialized);
            // Reading resumes from what the digest already counted, so bytes added by earlier
            // pieces are not read again.
            while (digest->counted() < end) {
                const qint64 from = digest->counted();
                const ssize_t count = ::pread(descriptor->get(), buffer.data(),
                    size_t(std::min(qint64(buffer.size()), end - from)), from);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    return systemError();
                if (count == 0)
                    return QStringLiteral("it became shorter than when its upload began");
                digest->add(from, QByteArrayView(buffer.constData(), count));
            }
            // An empty string means every byte up to `end` was added.
            return {};
        },
        VolumeLane::WhenSilent::wait);
    auto answering = laneAnswer(hashing, m_control);
    const VolumeAnswer<QString> answer = co_await answering;
    if (!answer)
        refused(answer.error());
    co_return *answer;
}

QCoro::Task<bool> SourceFile::changedSinceOpened()
{
    // The look made at opening already gave the answer.
    if (m_closed)
        co_return m_changed;
    QFuture<VolumeAnswer<bool>> looking = m_lane.run(
        { m_path }, [wanted = std::weak_ptr<bool>(m_wanted)] { return !wanted.expired(); },
        [descriptor = m_descriptor, opened = m_opened] {
            const bool changed = changedSince(descriptor->get(), opened);
            // The descriptor is reset right after the look, on the worker.
            descriptor->reset();
            return changed;
        },
        VolumeLane::WhenSilent::wait);
    auto answering = laneAnswer(looking, m_control);
    const VolumeAnswer<bool> answer = co_await answering;
    if (!answer)
        refused(answer.error());
    m_closed = true;
    co_return *answer;
}

} // namespace mv

#include "drive/TransferPass.h"

#include "drive/DriveFolders.h"
#include "drive/FileDigest.h"
#include "drive/GoogleDriveRunController.h"
#include "drive/GoogleProgressMeter.h"
#include "drive/GoogleRunLog.h"
#include "drive/ProgressCounts.h"
#include "drive/RemoteIndex.h"
#include "drive/RunPaths.h"
#include "drive/RunTally.h"
#include "google/GoogleDriveError.h"
#include "google/GoogleDriveUploader.h"
#include "google/GoogleResumeStore.h"
#include "google/LaneCall.h"
#include "google/ReadDigest.h"
#include "model/FileSystemError.h"
#include "model/Format.h"
#include "platform/VolumeLane.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <exception>

#include <qcoro/qcorofuture.h>

namespace mv::GoogleDriveEngine {

namespace {

// The MD5 of no bytes: an empty file is never opened for hashing.
constexpr char emptyMD5[] = "d41d8cd98f00b204e9800998ecf8427e";

// A file of several pieces keeps its upload session and reports its progress piece by piece: it goes with
// no other file beside it.
bool goesAlone(const GoogleLocalFile& file)
{
    return file.size > GoogleDriveUploader::chunkSize;
}

} // namespace

TransferPass::TransferPass(Context context)
    : m_context(context)
    , m_readAhead(
          context.plan.files, [this](std::size_t index) { return reading(index); }, context.lane,
          context.controller)
{
}

QCoro::Task<std::optional<QString>> TransferPass::localMD5InSlices(GoogleLocalFile file)
{
    SourceFile source(m_context.lane, QFile::decodeName(file.url), &m_context.controller);
    std::optional<SourceFile::Opened> opened;
    try {
        auto opening = source.open(0);
        opened = co_await opening;
    } catch (const FileSystemError&) {
        co_return std::nullopt; // its upload tells why
    }
    const qint64 size = opened->facts.size;
    for (qint64 end = 0; end < size;) {
        end = std::min(size, end + hashSlice);
        auto hashing = source.hashUpTo(end);
        const QString failure = co_await hashing;
        if (!failure.isEmpty())
            co_return std::nullopt;
        report(file.relativePath);
    }
    auto looking = source.changedSinceOpened();
    const bool changed = co_await looking;
    if (changed)
        co_return std::nullopt;
    co_return source.digest().hex(size);
}

SourceReadAhead::Reading TransferPass::reading(std::size_t index) const
{
    const GoogleLocalFile& file = m_context.plan.files[index];
    if (goesAlone(file))
        return SourceReadAhead::Reading::alone;
    // A file that may be in Drive already is hashed first, and perhaps never read again.
    if (m_context.resumedKeys.contains(fileKey(m_context.plan.folderID, file.relativePath))
        || remoteOf(file).mayHold)
        return SourceReadAhead::Reading::byItsUpload;
    return SourceReadAhead::Reading::early;
}

TransferPass::Remote TransferPass::remoteOf(const GoogleLocalFile& file) const
{
    Remote remote;
    if (const auto found = m_context.remoteFiles.constFind(file.relativePath);
        found != m_context.remoteFiles.constEnd())
        remote.item = *found;
    // Only a Drive copy of the same size with a digest can spare the upload.
    remote.mayHold = remote.item && remote.item->sizeBytes() == file.size && remote.item->md5Checksum;
    return remote;
}

QCoro::Task<> TransferPass::run()
{
    std::deque<InFlight> window;
    std::exception_ptr failure;
    try {
        for (std::size_t index = 0; index < m_context.plan.files.size(); ++index) {
            const GoogleLocalFile& file = m_context.plan.files[index];
            const QString key = fileKey(m_context.plan.folderID, file.relativePath);
            if (m_context.resumedKeys.contains(key))
                continue;
            while (!window.empty()
                && (goesAlone(file) || goesAlone(window.back().file) || window.size() >= uploadsInFlight)) {
                InFlight& oldest = window.front();
                const Result result = co_await oldest.task;
                record(oldest, result);
                window.pop_front();
            }
            auto waiting = awaitTurn();
            co_await waiting;
            window.push_back(start(index, key));
        }
        while (!window.empty()) {
            InFlight& oldest = window.front();
            const Result result = co_await oldest.task;
            record(oldest, result);
            window.pop_front();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The files after the one that failed are left unrecorded, as if never started; the next run finds
    // those Drive received and compares them. None may go on once the pass has ended.
    for (InFlight& rest : window) {
        try {
            co_await rest.task;
        } catch (...) {
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> TransferPass::awaitTurn()
{
    GoogleDriveRunController& controller = m_context.controller;
    if (controller.cancelled())
        throw GoogleDriveError::cancelled();
    if (!controller.paused())
        co_return;
    auto waiting = controller.waitWhilePaused(m_context.clock);
    co_await waiting;
    if (controller.cancelled())
        throw GoogleDriveError::cancelled();
}

QCoro::Task<std::optional<QString>> TransferPass::localMD5(GoogleLocalFile file)
{
    if (file.size <= 0)
        co_return QString::fromLatin1(emptyMD5);
    if (file.size > hashSlice) {
        auto slicing = localMD5InSlices(file);
        const std::optional<QString> sliced = co_await slicing;
        co_return sliced;
    }
    const QByteArray path = file.url;
    // Behind any call on the source's share: a share that hangs holds one worker. Not started once the run
    // is cancelled or gone.
    QFuture<VolumeAnswer<std::optional<QString>>> hashing = m_context.lane.run(
        { QFile::decodeName(path) },
        [controller = QPointer<GoogleDriveRunController>(&m_context.controller)] {
            return controller && !controller->cancelled();
        },
        [path] { return md5(path); }, VolumeLane::WhenSilent::wait);
    auto answering = laneAnswer(hashing, &m_context.controller);
    const VolumeAnswer<std::optional<QString>> hashed = co_await answering;
    co_return hashed.value_or(std::nullopt);
}

TransferPass::InFlight TransferPass::start(std::size_t index, const QString& key)
{
    const auto reached = std::make_shared<qint64>(0);
    return InFlight { m_context.plan.files[index], key, reached, transfer(index, key, reached) };
}

QCoro::Task<TransferPass::Result> TransferPass::transfer(
    std::size_t index, QString key, std::shared_ptr<qint64> reached)
{
    const GoogleLocalFile file = m_context.plan.files[index];
    const std::optional<QString> parentID = m_context.folders.parentID(file.relativePath);
    if (!parentID)
        throw GoogleDriveError::api(
            0, QStringLiteral("No Drive folder for ") + parentPath(file.relativePath) + QLatin1Char('.'));

    // No conditional expressions with temporaries here: GCC 12 loses them across a co_await.
    const Remote remote = remoteOf(file);
    // Only a file Drive may hold already is hashed first; any other is hashed as the upload reads it.
    Result result;
    if (remote.mayHold) {
        auto hashing = localMD5(file);
        result.local = co_await hashing;
    }
    if (remote.mayHold && result.local && remote.item->md5Checksum == result.local)
        co_return result;

    std::optional<SourceFile::ReadEarly> early;
    if (reading(index) == SourceReadAhead::Reading::early) {
        auto taking = m_readAhead.take(index);
        early = co_await taking;
    }
    std::optional<QString> existingID;
    if (remote.item)
        existingID = remote.item->id;
    auto uploading = upload(file, key, *parentID, existingID, reached, std::move(early));
    result.sent = co_await uploading;
    co_return result;
}

void TransferPass::record(const InFlight& done, const Result& result)
{
    const GoogleLocalFile& file = done.file;
    RunTally& tally = m_context.tally;
    m_sending -= *done.reached;
    ++tally.filesDone;
    tally.doneBytes += file.size;
    if (!result.sent) {
        ++tally.skipped;
        m_context.store.storeMD5(*result.local, done.key, file.size, file.modified);
        // A session left by an upload whose last answer was lost is finished: Drive holds the file. Kept, it
        // would later answer with that file even after it was deleted from Drive.
        m_context.store.removeSession(done.key);
        m_context.log.append(QStringLiteral("SKIP ") + file.relativePath);
        report(file.relativePath);
        return;
    }

    const UploadedFile& sent = *result.sent;
    // What was read stands for the file; an empty file is never read, and a finished session sends nothing.
    std::optional<QString> read = sent.readMD5;
    if (!read && file.size <= 0)
        read = QString::fromLatin1(emptyMD5);
    if (!read)
        read = result.local;
    const std::optional<QString>& stored = sent.item.md5Checksum;
    if (sent.changedWhileSending || (stored && read && *stored != *read)) {
        // Drive's copy may be a mix of two versions. Unrecorded, the file is compared and sent again next
        // time instead of passing for backed up.
        tally.warnings.append(file.relativePath
            + QStringLiteral(" changed while it was being backed up; it will be copied again next time."));
    } else if (stored) {
        m_context.store.storeMD5(*stored, done.key, file.size, file.modified);
    } else if (read) {
        m_context.store.storeMD5(*read, done.key, file.size, file.modified); // Drive gave no digest
    }
    ++tally.uploaded;
    tally.uploadedBytes += file.size;
    m_context.log.append(QStringLiteral("UPLOAD %1 (%2)").arg(file.relativePath, Format::bytes(file.size)));
    report(file.relativePath);
}

QCoro::Task<UploadedFile> TransferPass::upload(GoogleLocalFile file, QString key, QString parentID,
    std::optional<QString> existingID, std::shared_ptr<qint64> reached,
    std::optional<SourceFile::ReadEarly> early)
{
    GoogleResumeStore& store = m_context.store;
    const GoogleUploadResume resume { &store, key, file.size, file.modified,
        store.sessionURL(key, file.size, file.modified) };

    // While files are on their way, the run's own counters hold what was recorded; what went out of the
    // files in flight is added to them. A request can end with Qt reporting 0 bytes sent; holding the
    // furthest point reached keeps the reports from jumping back.
    auto reporter = [this, reached, size = file.size, relativePath = file.relativePath](qint64 sent) {
        const qint64 now = std::max(*reached, std::min(sent, size));
        m_sending += now - *reached;
        *reached = now;
        report(relativePath);
    };
    auto sending = m_context.uploader.upload(QFile::decodeName(file.url), lastComponent(file.relativePath),
        parentID, std::move(existingID), resume, &m_context.controller, reporter, std::move(early));
    UploadedFile sent = co_await sending;
    co_return sent;
}

void TransferPass::report(const QString& relativePath)
{
    if (!m_context.onProgress)
        return;
    const RunTally& tally = m_context.tally;
    const ProgressCounts counts { tally.doneBytes + m_sending, m_context.plan.totalBytes, tally.filesDone,
        qsizetype(m_context.plan.files.size()), relativePath };
    m_context.onProgress(counts.snapshot(m_context.meter.speed(tally.uploadedBytes + m_sending)));
}

} // namespace mv::GoogleDriveEngine

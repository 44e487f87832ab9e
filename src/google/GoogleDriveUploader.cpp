/*
 * Sends a local file's content to Drive through a resumable upload session, reading it through
 * SourceFile. upload() opens the file, then takes the chunked path (uploadResumable, which asks
 * sessionStatus about a saved session or calls startSession, then sendChunks) when a resume
 * context is given and the file has at least one byte; otherwise it reads the whole file and sends
 * it in one PUT (uploadWhole). The session URL is written to GoogleResumeStore only for files
 * larger than one chunk, and is removed once Drive returns the finished item or the session turns
 * out to be gone. A session that expires while chunks are being sent is replaced once by a fresh
 * one, and the file is sent again from byte zero. Every request goes through paced(), so all of
 * them share the uploader's connections and gate.
 */
#include "google/GoogleDriveUploader.h"

#include "google/GoogleAuthError.h"
#include "google/GoogleDriveError.h"
#include "google/GoogleResumeStore.h"
#include "google/HttpExchange.h"
#include "google/PercentEncoding.h"
#include "google/ReadDigest.h"
#include "google/RequestGate.h"
#include "google/SourceFile.h"
#include "google/UploadConnections.h"
#include "google/UploadControl.h"
#include "google/UploadExchange.h"
#include "google/UploadRange.h"
#include "model/FileSystemError.h"
#include "platform/VolumeLane.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QMutex>

#include <algorithm>
#include <exception>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

constexpr char octetStream[] = "application/octet-stream";

using Piece = SourceFile::Piece;

// Statuses treated as a session that can no longer be used; the callers turn any of them into
// sessionExpired, which uploadResumable answers by starting a fresh session.
bool isSessionGone(int status)
{
    return status == 401 || status == 404 || status == 410;
}

FileSystemError unreadable(const QString& path, const QString& cause)
{
    return FileSystemError(
        QStringLiteral("The file “%1” could not be read while it was being uploaded: %2.").arg(path, cause));
}

// A session URL must be an absolute web address; anything else counts as no session.
std::optional<QUrl> sessionUrlFrom(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Strict parsing makes text with characters not allowed in a URL invalid instead of quietly
    // correcting it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// An item Drive reports finished is usable only when it is not in the trash.
std::optional<GoogleDriveItem> usableItem(const QByteArray& body)
{
    // A body that does not decode is treated like a trashed item: no item. sessionStatus still
    // reports the whole size as sent, so uploadResumable drops the session and starts a new one
    // instead of failing.
    try {
        GoogleDriveItem item = GoogleDriveItem::decode(body);
        if (item.trashed.value_or(false))
            return std::nullopt;
        return item;
    } catch (const GoogleDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

// The connections and the gate are created here; the clock and the lane are kept as plain
// pointers, so both must outlive the uploader.
GoogleDriveUploader::GoogleDriveUploader(QUrl uploadBase, GoogleDriveClient::TokenProvider tokenProvider,
    GoogleDriveClient::TokenRefresh tokenRefresh, Clock& clock, VolumeLane& lane)
    : m_connections(std::make_shared<UploadConnections>())
    , m_gate(std::make_shared<RequestGate>())
    , m_uploadBase(std::move(uploadBase))
    , m_tokenProvider(std::move(tokenProvider))
    , m_tokenRefresh(std::move(tokenRefresh))
    , m_clock(&clock)
    , m_lane(&lane)
{
}

UploadExchange GoogleDriveUploader::paced(std::chrono::milliseconds timeout) const
{
    // Callers that report progress or need a hook for cancelling set those on the returned
    // exchange.
    return UploadExchange { m_connections.get(), timeout, {}, {}, m_gate.get() };
}

QString GoogleDriveUploader::mimeTypeFor(const QString& name)
{
    // QFileInfo takes the text after the last dot, so "archive.tar.gz" is looked up as "gz"; a
    // name without a dot gets octetStream without a lookup.
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty())
        return QLatin1String(octetStream);
    // A lookup costs a tenth of a millisecond and a run of many files repeats a few suffixes.
    static QMutex lock;
    // The cache is static and shared by every uploader, so the mutex guards each read and each
    // insert.
    static QHash<QString, QString> known;
    const QMutexLocker locker(&lock);
    if (const auto found = known.constFind(suffix); found != known.cend())
        return *found;
    // The database is asked about a made-up name "x.<suffix>" and matches by extension only, so
    // the file itself is never opened for this.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
    // The database's fallback type for an unknown extension is reported as octetStream.
    const QString answer = type.isDefault() ? QLatin1String(octetStream) : type.name();
    known.insert(suffix, answer);
    return answer;
}

QCoro::Task<UploadedFile> GoogleDriveUploader::upload(QString filePath, QString name, QString parentID,
    std::optional<QString> existingID, std::optional<GoogleUploadResume> resume, UploadControl* controller,
    Progress onProgress, std::optional<SourceFile::ReadEarly> early)
{
    // Opening goes through the volume lane and also reads the first piece, of up to chunkSize
    // bytes, which both paths reuse.
    SourceFile file(*m_lane, filePath, controller, std::move(early));
    auto opening = file.open(chunkSize);
    SourceFile::Opened opened = co_await opening;
    // A non-empty failure text means the opening failed; it becomes a FileSystemError naming the
    // path.
    if (!opened.first.failure.isEmpty())
        throw unreadable(filePath, opened.first.failure);
    const qint64 size = opened.facts.size;
    const QString mimeType = mimeTypeFor(QFileInfo(filePath).fileName());
    UploadedFile uploaded;
    // The chunked path needs a resume context and at least one byte. An empty file always goes
    // through uploadWhole as one PUT with no body, because the reading loop below never runs when
    // size is 0.
    if (resume && size >= 1) {
        auto chunked = uploadResumable(
            &file, size, mimeType, name, parentID, existingID, *resume, controller, onProgress, opened.first);
        uploaded.item = co_await chunked;
        // The MD5 comes from the digest SourceFile keeps while reading, so only the chunked path
        // fills readMD5.
        uploaded.readMD5 = file.digest().hex(size);
    } else {
        // Starts from the bytes read with the opening and appends further reads, each starting
        // where the buffer ends. Example: for a 2.5 MiB file whose opening read 1 MiB, it reads 1
        // MiB at offset 1048576 and then 524288 bytes at offset 2097152.
        QByteArray bytes = opened.first.bytes;
        bytes.reserve(size);
        while (bytes.size() < size) {
            auto reading = file.piece(file.startRead(bytes.size(), std::min(chunkSize, size - bytes.size())));
            const Piece piece = co_await reading;
            if (!piece.failure.isEmpty())
                throw unreadable(filePath, piece.failure);
            bytes += piece.bytes;
        }
        auto whole = uploadWhole(bytes, name, parentID, existingID, mimeType, controller, onProgress);
        uploaded.item = co_await whole;
    }
    // A change to the file since it was opened is reported in the result, not thrown, and only
    // after Drive has accepted the content.
    auto looking = file.changedSinceOpened();
    uploaded.changedWhileSending = co_await looking;
    co_return uploaded;
}

QCoro::Task<QUrl> GoogleDriveUploader::startSession(
    QString name, QString parentID, std::optional<QString> existingID, qint64 size, QString mimeType)
{
    QUrl url = m_uploadBase;
    // For an existing file the percent-encoded ID is appended to the base path and the request is
    // a PATCH; a new file is sent with a POST and names its parent folder in the metadata.
    if (existingID)
        url.setPath(url.path() + QLatin1Char('/') + QString::fromLatin1(PercentEncoding::encode(*existingID)),
            QUrl::StrictMode);
    // uploadType=resumable asks Drive for a session URL instead of content; fields chooses which
    // item fields the final answer carries.
    url = PercentEncoding::withQuery(url,
        { { QStringLiteral("uploadType"), QStringLiteral("resumable") },
            { QStringLiteral("fields"), QLatin1String(GoogleDriveClient::fields) } });
    QJsonObject metadata { { QStringLiteral("name"), name }, { QStringLiteral("mimeType"), mimeType } };
    if (!existingID)
        metadata.insert(QStringLiteral("parents"), QJsonArray { parentID });
    const QByteArray body = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    const QByteArray verb = existingID ? QByteArrayLiteral("PATCH") : QByteArrayLiteral("POST");
    // The lambda captures copies of everything it uses, so it does not depend on this coroutine's
    // locals when withRenewedToken runs it.
    auto starting = withRenewedToken<QUrl>(m_tokenRefresh, [this, url, verb, body, size, mimeType] {
        return startSessionOnce(url, verb, body, size, mimeType);
    });
    QUrl session = co_await starting;
    co_return session;
}

QCoro::Task<QUrl> GoogleDriveUploader::startSessionOnce(
    QUrl url, QByteArray verb, QByteArray metadata, qint64 size, QString mimeType)
{
    // The token is fetched for each attempt, so an attempt made after a refresh sends the renewed
    // token.
    auto providing = m_tokenProvider();
    const QString token = co_await providing;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // These headers announce the content that will follow through the session; the body of this
    // request is only the JSON metadata.
    request.setRawHeader("X-Upload-Content-Type", mimeType.toUtf8());
    request.setRawHeader("X-Upload-Content-Length", QByteArray::number(size));
    const UploadExchange exchange = paced(startTimeout);
    auto sending = exchange.send(request, verb, metadata);
    const UploadAnswer answer = co_await sending;
    // A status of 0 means there is no HTTP answer to go by, so it is reported as an invalid
    // response.
    if (answer.status == 0)
        throw GoogleDriveError::invalidResponse();
    if (answer.status != 200 && answer.status != 201) {
        GoogleDriveError error = GoogleDriveError::answered(answer.status, answer.body, token);
        // Only 401 becomes an authorization error, keeping the message built from the answer;
        // every other status is thrown as answered.
        if (answer.status == 401)
            throw GoogleDriveError::auth(error.message());
        throw error;
    }
    // The session is the URL in the answer's location; an answer without an absolute http or https
    // URL that has a host counts as invalid.
    const auto session = sessionUrlFrom(answer.location);
    if (!session)
        throw GoogleDriveError::invalidResponse();
    co_return *session;
}

QCoro::Task<GoogleDriveItem> GoogleDriveUploader::uploadWhole(QByteArray bytes, QString name,
    QString parentID, std::optional<QString> existingID, QString mimeType, UploadControl* controller,
    Progress onProgress)
{
    // The whole content goes in one PUT without a Content-Range, so only a 200 or a 201 ends it;
    // any other status fails the upload, and a status of 0 is passed on as -1.
    const qint64 size = bytes.size();
    auto starting = startSession(name, parentID, existingID, size, mimeType);
    const QUrl session = co_await starting;
    QNetworkRequest request(session);
    request.setRawHeader("Content-Type", mimeType.toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    UploadExchange exchange = paced(chunkTimeout);
    // Progress comes from the exchange's onSent; onStarted hands the running transfer to the
    // controller so that a cancel can abort it.
    exchange.onSent = onProgress;
    if (controller)
        exchange.onStarted = [controller](std::shared_ptr<TransferTask> task) {
            controller->setCurrentTask(std::move(task));
        };
    auto sending = exchange.send(request, QByteArrayLiteral("PUT"), bytes);
    const UploadAnswer answer = co_await sending;
    if (answer.status != 200 && answer.status != 201)
        throw GoogleDriveError::answered(answer.status == 0 ? -1 : answer.status, answer.body);
    co_return GoogleDriveItem::decode(answer.body);
}

QCoro::Task<GoogleDriveItem> GoogleDriveUploader::uploadResumable(SourceFile* file, qint64 size,
    QString mimeType, QString name, QString parentID, std::optional<QString> existingID,
    GoogleUploadResume resume, UploadControl* controller, Progress onProgress, Piece first)
{
    // A resume context must carry a store, because it is dereferenced without a check.
    GoogleResumeStore& store = *resume.store;
    std::optional<QUrl> session = sessionUrlFrom(resume.sessionURL);
    qint64 offset = 0;
    if (session) {
        std::optional<SessionStatus> status;
        try {
            // Asks Drive how much of the file a saved session already holds before any byte is
            // sent again.
            auto asking = sessionStatus(*session, size);
            status = co_await asking;
        } catch (const GoogleDriveError& error) {
            // Only an expired session is absorbed: status stays empty, so the saved URL is dropped
            // below and a new session is started. Any other error ends the upload.
            if (error.kind() != GoogleDriveError::Kind::sessionExpired)
                throw;
        }
        // Drive already has the whole file: the saved session is removed, progress jumps to the
        // full size, and the item is returned without sending anything.
        if (status && status->item) {
            store.removeSession(resume.key);
            if (onProgress)
                onProgress(size);
            co_return *status->item;
        }
        // Sending continues where Drive stopped: if Drive holds the first 2 MiB of a 3 MiB file,
        // the next offset is 2097152. A status equal to the size without a usable item, or no
        // status at all, discards the session.
        if (status && status->nextOffset < size) {
            offset = status->nextOffset;
        } else {
            store.removeSession(resume.key);
            session.reset();
        }
    }
    // A session is worth keeping only for an upload of more than one request: a file sent in one either
    // arrives or goes again whole.
    const bool keepSession = size > chunkSize;
    // A new session is stored with the file's size and modification time, so the store's
    // sessionURL() hands it back later only while the file keeps both.
    if (!session) {
        auto starting = startSession(name, parentID, existingID, size, mimeType);
        session = co_await starting;
        if (keepSession)
            store.storeSessionURL(session->toString(QUrl::FullyEncoded), resume.key, size, resume.modified);
    }
    try {
        // The first piece is handed over again with each call; sendChunks slices it or reads again
        // when the offset it starts from differs.
        auto sending = sendChunks(*session, file, size, mimeType, offset, controller, onProgress, first);
        GoogleDriveItem item = co_await sending;
        store.removeSession(resume.key);
        co_return item;
    } catch (const GoogleDriveError& error) {
        if (error.kind() != GoogleDriveError::Kind::sessionExpired)
            throw;
    }
    // Only reached after an expired session: the stored URL is removed, one fresh session is
    // started, and the whole file is sent again from offset 0. A second expiry is not caught here
    // and ends the upload.
    store.removeSession(resume.key);
    auto restarting = startSession(name, parentID, existingID, size, mimeType);
    const QUrl fresh = co_await restarting;
    if (keepSession)
        store.storeSessionURL(fresh.toString(QUrl::FullyEncoded), resume.key, size, resume.modified);
    auto resending = sendChunks(fresh, file, size, mimeType, 0, controller, onProgress, first);
    GoogleDriveItem item = co_await resending;
    store.removeSession(resume.key);
    co_return item;
}

QCoro::Task<GoogleDriveUploader::SessionStatus> GoogleDriveUploader::sessionStatus(QUrl url, qint64 size)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Range", "bytes */" + QByteArray::number(size));
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    const UploadExchange exchange = paced(startTimeout);
    auto asking = exchange.send(request, QByteArrayLiteral("PUT"), QByteArray());
    const UploadAnswer answer = co_await asking;
    if (answer.status == 0)
        throw GoogleDriveError::invalidResponse();
    if (isSessionGone(answer.status))
        throw GoogleDriveError::sessionExpired();
    if (answer.status == 200 || answer.status == 201)
        co_return SessionStatus { usableItem(answer.body), size };
    if (answer.status == 308) {
        // A 308 without a usable range counts as nothing held (0), and a range reaching past the
        // file is cut back to its size.
        const qint64 next = std::clamp<qint64>(UploadRange::rangeEnd(answer.range).value_or(0), 0, size);
        co_return SessionStatus { std::nullopt, next };
    }
    throw GoogleDriveError::answered(answer.status, answer.body);
}

QCoro::Task<GoogleDriveItem> GoogleDriveUploader::sendChunks(QUrl sessionURL, SourceFile* file, qint64 size,
    QString mimeType, qint64 startOffset, UploadControl* controller, Progress onProgress, Piece first)
{
    const QString noFinalAnswer = QStringLiteral("The upload ended without a Drive response.");
    // With nothing left to send there can be no final answer, so this is an error rather than a
    // success.
    if (startOffset >= size)
        throw GoogleDriveError::api(0, noFinalAnswer);
    if (file->digest().counted() < startOffset) {
        // What Drive already holds of a continued session is read once here, so that the digest covers the
        // whole file. The digest is left alone meanwhile: this task awaits it.
        auto catchingUp = file->hashUpTo(startOffset);
        const QString failure = co_await catchingUp;
        if (!failure.isEmpty())
            throw unreadable(file->path(), failure);
    }
    // Each read covers at most chunkSize bytes and stops at the end of the file: in a 2.5 MiB file
    // a read from 2 MiB takes 524288 bytes.
    const auto readAt
        = [file, size](qint64 from) { return file->startRead(from, std::min(chunkSize, size - from)); };
    qint64 offset = startOffset;
    // Counts consecutive 308 answers that did not move the offset forward; any progress resets it.
    int stalls = 0;
    Piece piece = std::move(first);
    // The piece after the one on the wire, read and hashed meanwhile. Its call holds what it uses itself:
    // a cancel leaves it to its worker, but the digest is only read once it has returned.
    std::optional<QFuture<VolumeAnswer<Piece>>> ahead;
    std::optional<GoogleDriveItem> item;
    std::exception_ptr failure;
    try {
        for (;;) {
            // Cancel and pause are checked before every chunk, and cancel again after a pause, so
            // a cancel during a pause sends no further chunk.
            if (controller) {
                if (controller->cancelled())
                    throw GoogleDriveError::cancelled();
                if (controller->paused()) {
                    auto waiting = controller->waitWhilePaused(*m_clock);
                    co_await waiting;
                    if (controller->cancelled())
                        throw GoogleDriveError::cancelled();
                }
            }
            if (ahead) {
                auto taking = file->piece(*ahead);
                // The future is cleared before the wait, so this chunk's readNext can start a new
                // read ahead.
                ahead.reset();
                piece = co_await taking;
            }
            // Drive may ask again for bytes it was sent: those still held are sent from what was read (a file
            // read whole was closed with its reading), the others read again; the digest counts each byte
            // once.
            if (piece.offset < offset && offset < piece.offset + piece.bytes.size()) {
                // Example: a 1 MiB piece read at 0 and Drive asking for 600000 onward leaves the
                // last 448576 bytes, which are sent from offset 600000 without a new read.
                piece.bytes = piece.bytes.sliced(offset - piece.offset);
                piece.offset = offset;
            }
            // Bytes outside the piece held, or behind it when Drive moved back, are read again
            // from the file.
            if (piece.offset != offset) {
                auto reading = file->piece(readAt(offset));
                piece = co_await reading;
            }
            if (!piece.failure.isEmpty())
                throw unreadable(file->path(), piece.failure);
            const qint64 end = offset + piece.bytes.size();
            // The next piece is read and hashed once this one is all with the system: while it is being
            // written, the cores are busy with the write and the server's reading, and a hash beside them
            // slows all three.
            const auto readNext = [&ahead, &readAt, end, size] {
                if (end < size && !ahead)
                    ahead = readAt(end);
            };
            QNetworkRequest request(sessionURL);
            request.setRawHeader("Content-Type", mimeType.toUtf8());
            // The range is inclusive of both ends: a 1 MiB piece at offset 0 of a 3 MiB file is
            // "bytes 0-1048575/3145728".
            request.setRawHeader("Content-Range",
                "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(end - 1) + '/'
                    + QByteArray::number(size));
            UploadExchange exchange = paced(chunkTimeout);
            // Progress is the absolute count of the file's bytes; when the chunk's last byte has
            // been handed over, the next read starts while Drive answers.
            exchange.onSent = [onProgress, offset, end, readNext](qint64 sent) {
                if (onProgress)
                    onProgress(offset + sent);
                if (offset + sent == end)
                    readNext();
            };
            // A cancel aborts the chunk under way rather than waiting for it to finish.
            if (controller)
                exchange.onStarted = [controller](std::shared_ptr<TransferTask> task) {
                    controller->setCurrentTask(std::move(task));
                };
            UploadAnswer answer;
            try {
                auto sending = exchange.send(request, QByteArrayLiteral("PUT"), piece.bytes);
                answer = co_await sending;
                // Starts the read ahead if onSent never reported the chunk's end; the guard in
                // readNext keeps it to one read.
                readNext();
            } catch (const GoogleTransportError&) {
                // Between chunks a cancel ends the upload as cancelled; within one it must end the same way.
                if (controller && controller->cancelled())
                    throw GoogleDriveError::cancelled();
                throw;
            }
            if (answer.status == 0)
                throw GoogleDriveError::invalidResponse();
            if (answer.status == 200 || answer.status == 201) {
                try {
                    // A finished answer whose body does not decode is reported as an invalid
                    // response, not as a decoding error.
                    item = GoogleDriveItem::decode(answer.body);
                } catch (const GoogleDecodingError&) {
                    throw GoogleDriveError::invalidResponse();
                }
                break;
            }
            if (isSessionGone(answer.status))
                throw GoogleDriveError::sessionExpired();
            if (answer.status != 308)
                throw GoogleDriveError::answered(answer.status, answer.body);
            // A 308 without a usable range is taken as the whole chunk having arrived. The fourth
            // answer in a row that does not move past the current offset fails the upload, since
            // stalls must exceed toleratedStalls (3).
            const qint64 next = UploadRange::rangeEnd(answer.range).value_or(end);
            if (offset < next) {
                stalls = 0;
            } else if (++stalls > toleratedStalls) {
                throw GoogleDriveError::api(
                    308, QStringLiteral("Google Drive kept rejecting this upload position."));
            }
            // Drive claiming to hold every byte while still answering 308 leaves no item to
            // return.
            if (next >= size)
                throw GoogleDriveError::api(0, noFinalAnswer);
            offset = next;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // A read started ahead is awaited before returning, so upload() reads the digest only after
    // that read has finished with it.
    if (ahead) {
        auto finishing = file->piece(*ahead);
        co_await finishing;
    }
    if (onProgress)
        onProgress(size);
    co_return *item;
}

} // namespace mv

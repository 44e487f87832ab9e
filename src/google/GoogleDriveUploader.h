#pragma once

#include "google/GoogleDriveClient.h"
#include "google/GoogleDriveItem.h"
#include "google/GoogleUploadResume.h"
#include "google/SourceFile.h"
#include "google/UploadedFile.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class Clock;
class RequestGate;
class UploadConnections;
class UploadControl;
class VolumeLane;
struct UploadExchange;

// Puts a local file's content into Drive through a resumable upload session, as a new file in a folder or
// as the new content of an existing one. With a resume context a non-empty file goes in 1 MiB pieces and
// its session URL is kept in the resume store, so a cut upload continues where Drive stopped, even in a
// later process; otherwise the whole file is read and then sent in one request. Only a file of more than one
// piece keeps its session. The file is opened, read and looked at through the run's volume lane (SourceFile):
// a share that stops answering holds no thread of the program's but one worker, and a cancel ends the upload
// at once, before the piece it waits for is sent, so Drive is never left a file cut short. Progress is the
// absolute count of the file's bytes sent, from any thread. The requests of uploads under way at once take
// turns while the server answers quickly (RequestGate).
// It, its clock and lane, and the controller and resume store given to upload() must outlive the upload.
class GoogleDriveUploader {
public:
    using Progress = std::function<void(qint64)>;

    static constexpr qint64 chunkSize = 1048576;
    static constexpr std::chrono::seconds startTimeout { 60 };
    static constexpr std::chrono::seconds chunkTimeout { 600 };
    static constexpr int toleratedStalls = 3;

    // `uploadBase` is GoogleEndpoints::uploadBase (".../upload/drive/v3/files"); `clock` paces pause waits;
    // the files are read through `lane`.
    GoogleDriveUploader(QUrl uploadBase, GoogleDriveClient::TokenProvider tokenProvider,
        GoogleDriveClient::TokenRefresh tokenRefresh, Clock& clock, VolumeLane& lane);

    // Throws GoogleDriveError, GoogleTransportError, GoogleDecodingError or FileSystemError (naming the file
    // and what went wrong with it); a file that is a link, a FIFO or anything but a regular file is refused
    // without being followed or read. The chunked path hashes what it reads as it goes. A file read whole
    // with its opening is judged changed or not as it was read. `early`: the file was read whole already
    // (SourceFile::readAhead()), and what was read is sent.
    QCoro::Task<UploadedFile> upload(QString filePath, QString name, QString parentID,
        std::optional<QString> existingID, std::optional<GoogleUploadResume> resume,
        UploadControl* controller, Progress onProgress, std::optional<SourceFile::ReadEarly> early = {});

    // The type Drive is told: from the last extension of the name; "application/octet-stream" without one.
    static QString mimeTypeFor(const QString& name);

private:
    struct SessionStatus {
        std::optional<GoogleDriveItem> item;
        qint64 nextOffset = 0;
    };

    QCoro::Task<QUrl> startSession(
        QString name, QString parentID, std::optional<QString> existingID, qint64 size, QString mimeType);
    QCoro::Task<QUrl> startSessionOnce(
        QUrl url, QByteArray verb, QByteArray metadata, qint64 size, QString mimeType);
    QCoro::Task<GoogleDriveItem> uploadWhole(QByteArray bytes, QString name, QString parentID,
        std::optional<QString> existingID, QString mimeType, UploadControl* controller, Progress onProgress);
    // `first` is the piece read with the opening.
    QCoro::Task<GoogleDriveItem> uploadResumable(SourceFile* file, qint64 size, QString mimeType,
        QString name, QString parentID, std::optional<QString> existingID, GoogleUploadResume resume,
        UploadControl* controller, Progress onProgress, SourceFile::Piece first);
    QCoro::Task<SessionStatus> sessionStatus(QUrl url, qint64 size);
    QCoro::Task<GoogleDriveItem> sendChunks(QUrl sessionURL, SourceFile* file, qint64 size, QString mimeType,
        qint64 startOffset, UploadControl* controller, Progress onProgress, SourceFile::Piece first);

    // A request over the uploader's connections, waiting at its gate for its turn.
    UploadExchange paced(std::chrono::milliseconds timeout) const;

    // Shared by copies, so that one run's uploads keep their connections open between files and take
    // turns at one gate.
    std::shared_ptr<UploadConnections> m_connections;
    std::shared_ptr<RequestGate> m_gate;
    QUrl m_uploadBase;
    GoogleDriveClient::TokenProvider m_tokenProvider;
    GoogleDriveClient::TokenRefresh m_tokenRefresh;
    Clock* m_clock;
    VolumeLane* m_lane;
};

} // namespace mv

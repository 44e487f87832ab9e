#pragma once

#include "drive/GoogleDrivePlan.h"
#include "drive/GoogleProgressSnapshot.h"
#include "drive/RemoteTable.h"
#include "drive/SourceReadAhead.h"
#include "google/GoogleDriveItem.h"
#include "google/UploadedFile.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class Clock;
class GoogleDriveRunController;
class GoogleDriveUploader;
class GoogleProgressMeter;
class GoogleResumeStore;
class GoogleRunLog;
class VolumeLane;

namespace GoogleDriveEngine {

class DriveFolders;
struct RunTally;

// The second pass over a run's files: each file not resumed is skipped when Drive holds the same size and MD5
// at its path, and uploaded otherwise (over the Drive file at that path, when there is one). Both are
// recorded in the resume store and reported, except an upload whose file changed while it was read or whose
// Drive digest differs from the bytes read: that file gets a warning in the tally and no record. Files that
// go in one request are under way several at a time, so that many small files do not each wait for the one
// before (each request waits only for the uploader's gate: while answers come quickly, the next one is read
// and ready to go the moment the last is answered), and they are read ahead, many in one call on the run's
// lane (SourceReadAhead); a larger file goes alone. Whatever the order answers come
// in, files are recorded, logged and counted in plan order, and a failure or a cancel records nothing from
// the file it hit on, as if they had gone one at a time. Everything it is given must outlive run().
class TransferPass {
public:
    using ProgressHandler = std::function<void(const GoogleProgressSnapshot&)>;

    struct Context {
        const GoogleDrivePlan& plan;
        const RemoteTable& remoteFiles;
        const DriveFolders& folders;
        const QSet<QString>& resumedKeys;
        GoogleResumeStore& store;
        GoogleDriveUploader& uploader;
        GoogleDriveRunController& controller;
        Clock& clock; // paces the pause waits
        VolumeLane& lane; // where the files are read
        GoogleProgressMeter& meter;
        GoogleRunLog& log;
        const ProgressHandler& onProgress;
        RunTally& tally;
    };

    explicit TransferPass(Context context);
    TransferPass(const TransferPass&) = delete;
    TransferPass& operator=(const TransferPass&) = delete;

    // How many one-request files may be on their way at once.
    static constexpr std::size_t uploadsInFlight = 4;
    // How much of a file Drive may hold already is hashed in one call. Hashing gigabytes takes longer than
    // the run's watch waits for news before it takes the run for one held by a folder that does not answer,
    // so a larger file is hashed a slice at a time, and the run reports between slices.
    static constexpr qint64 hashSlice = qint64(64) << 20;

    // Goes through the plan's files in order, waiting before starting each while the run is paused. Throws
    // GoogleDriveError::cancelled() when the run is cancelled before a file, the "No Drive folder" error for
    // a file whose folder Drive lacks, and whatever an upload throws. The tally keeps what was done. Files
    // already on their way when one fails finish unrecorded before it throws.
    QCoro::Task<> run();

private:
    // What became of one file: skipped with its MD5, or sent.
    struct Result {
        std::optional<QString> local; // the MD5 of the file, when it was hashed before deciding
        std::optional<UploadedFile> sent; // none: Drive held it already
    };
    // A file on its way; `reached` is how much of it has gone out so far.
    struct InFlight {
        GoogleLocalFile file;
        QString key;
        std::shared_ptr<qint64> reached;
        QCoro::Task<Result> task;
    };

    QCoro::Task<> awaitTurn();
    // The MD5 of the file, none when it cannot be read; throws GoogleDriveError::cancelled() at once when the
    // run is cancelled while the source does not answer.
    QCoro::Task<std::optional<QString>> localMD5(GoogleLocalFile file);
    // The same for a file larger than hashSlice, a slice at a time with a report after each; none too when
    // the file changed while it was hashed.
    QCoro::Task<std::optional<QString>> localMD5InSlices(GoogleLocalFile file);
    // Drive's file at a file's path, and whether it may hold the same bytes: the same size, with a digest.
    struct Remote {
        std::optional<GoogleDriveItem> item;
        bool mayHold = false;
    };
    Remote remoteOf(const GoogleLocalFile& file) const;
    SourceReadAhead::Reading reading(std::size_t index) const;
    InFlight start(std::size_t index, const QString& key);
    QCoro::Task<Result> transfer(std::size_t index, QString key, std::shared_ptr<qint64> reached);
    QCoro::Task<UploadedFile> upload(GoogleLocalFile file, QString key, QString parentID,
        std::optional<QString> existingID, std::shared_ptr<qint64> reached,
        std::optional<SourceFile::ReadEarly> early);
    void record(const InFlight& done, const Result& result);
    void report(const QString& relativePath);

    Context m_context;
    SourceReadAhead m_readAhead;
    qint64 m_sending = 0; // the bytes of files on their way that went out so far
};

} // namespace GoogleDriveEngine

} // namespace mv

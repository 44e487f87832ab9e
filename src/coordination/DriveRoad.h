#pragma once

#include "coordination/GoogleDriveServices.h"
#include "coordination/TransferRoad.h"
#include "drive/GoogleDrivePlan.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"

namespace mv {

class Clock;
class VolumeLane;
struct RunTicket;

// A run to Google Drive: every attempt plans afresh (a confirmed mirror's first attempt excepted: it goes
// on from the plan its preview was made from), previews what a mirror would trash, which waits for
// confirmation unless the person confirmed it already, and uploads through a transfer of its own. Nothing
// follows the upload: files already in Drive stay there whatever the ending. The destination keeps the Drive
// folder and account the last attempt wrote to. Its planning and its upload read the source through `lane`.
class DriveRoad final : public TransferRoad {
public:
    DriveRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
        GoogleDriveServices drive, Clock& clock, VolumeLane& lane);

    QString preparingMessage() const override { return QStringLiteral("Finding files to back up"); }
    bool countsAhead() const override { return true; }
    RunEnding::Words endingWords(bool copied) const override; // the same whatever was copied
    void keepLearnt(BackupDestination& stored) const override;

    QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> previewMirror(AppSettings settings) override;
    QCoro::Task<Preparation> prepare(AppSettings settings) override;
    QCoro::Task<std::expected<void, QString>> completeAttempt(bool succeeded) override;

private:
    // The Drive folder and account an attempt writes to.
    struct Folder {
        QString folderID;
        QString account;
    };

    QCoro::Task<std::expected<GoogleDrivePlan, PreflightFailure>> makePlan();
    // What a mirror run of `plan` would move to the trash: the one preview of this road's runs.
    QCoro::Task<std::expected<MirrorPreview, PreflightFailure>> wouldTrash(GoogleDrivePlan plan);

    BackupJob m_job;
    BackupDestination m_destination;
    std::shared_ptr<RunTicket> m_ticket;
    GoogleDriveServices m_drive;
    Clock& m_clock;
    VolumeLane& m_lane;
    std::optional<Folder> m_folder;
    std::optional<QString> m_logPath; // named as the first attempt uploads; every attempt writes into it
};

} // namespace mv

#pragma once

#include "coordination/GoogleDriveServices.h"
#include "coordination/TransferRoad.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"

namespace mv {

class Clock;
struct RunTicket;

// A run to Google Drive: every attempt plans afresh (a confirmed mirror's first attempt excepted),
// previews what an unconfirmed mirror would trash, and uploads through a transfer of its own. Nothing
// follows the upload: files already in Drive stay there whatever the ending.
class DriveRoad final : public TransferRoad {
public:
    DriveRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
        GoogleDriveServices drive, Clock& clock);

    QString preparingMessage() const override { return QStringLiteral("Finding files to back up"); }
    bool countsAhead() const override { return true; }
    const RunEnding::Words& endingWords() const override;
    std::optional<RunEnding::DriveFolder> driveFolder() const override { return m_folder; }

    QCoro::Task<Preparation> prepare(AppSettings settings) override;
    QCoro::Task<std::expected<void, QString>> completeAttempt(bool succeeded) override;

private:
    BackupJob m_job;
    BackupDestination m_destination;
    std::shared_ptr<RunTicket> m_ticket;
    GoogleDriveServices m_drive;
    Clock& m_clock;
    std::optional<RunEnding::DriveFolder> m_folder;
    std::optional<QString> m_logPath; // named as the first attempt uploads; every attempt writes into it
};

} // namespace mv

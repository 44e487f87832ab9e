#include "coordination/DriveRoad.h"

#include "coordination/RunTicket.h"
#include "drive/DrivePreview.h"
#include "drive/GoogleDriveTransfer.h"
#include "drive/RunPlanning.h"
#include "engine/LogPath.h"

namespace mv {

DriveRoad::DriveRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
    GoogleDriveServices drive, Clock& clock)
    : m_job(std::move(job))
    , m_destination(std::move(destination))
    , m_ticket(std::move(ticket))
    , m_drive(std::move(drive))
    , m_clock(clock)
{
}

const RunEnding::Words& DriveRoad::endingWords() const
{
    static const RunEnding::Words words { QStringLiteral("Google Drive backup complete"),
        QStringLiteral(" could not upload"),
        QStringLiteral("Files already uploaded stay in Google Drive. Open Activity for the log."),
        QStringLiteral("cloud"),
        QStringLiteral("Cancelled by the user. Files already uploaded stay in Google Drive."),
        QStringLiteral("Cancelled. Files already uploaded were kept.") };
    return words;
}

// Planning and preview failures end the run at once: waiting would not change them.
QCoro::Task<TransferRoad::Preparation> DriveRoad::prepare(AppSettings)
{
    // A confirmed mirror's first attempt runs on the plan its preview was made from: the person agreed to
    // those deletions, and a second scan and listing would cost as much again. Retries plan afresh.
    std::expected<GoogleDrivePlan, PreflightFailure> plan;
    if (const auto confirmed = std::exchange(m_ticket->confirmedPlan, nullptr)) {
        plan = *confirmed;
    } else {
        auto planning = GoogleDriveEngine::makePlan(m_job, m_destination,
            GoogleDriveEngine::PlanningServices {
                m_drive.auth, m_drive.credentials, m_drive.connection, m_drive.log });
        plan = co_await planning;
    }
    // A cancel that came while planning wins over whatever planning found.
    if (m_ticket->stopping())
        co_return Stopped {};
    if (!plan)
        co_return plan.error();

    bool allowDeletions = m_ticket->confirmedMirror;
    if (plan->mode == BackupMode::mirror && !m_ticket->confirmedMirror) {
        auto previewing = GoogleDriveEngine::preview(*plan, m_drive.connection);
        const std::expected<GoogleDrivePreview, PreflightFailure> preview = co_await previewing;
        if (m_ticket->stopping())
            co_return Stopped {};
        if (!preview)
            co_return preview.error();
        if (preview->totalDeletions > 0)
            co_return Deletions { preview->totalDeletions };
        allowDeletions = true; // there is nothing to trash
    }

    m_folder = RunEnding::DriveFolder { plan->folderID, plan->account };
    if (!m_logPath)
        m_logPath = LogPath::prepare(QStringLiteral("google-"));
    const QString log = *m_logPath;
    const auto filesTotal = qint64(plan->files.size());
    co_return Ready { std::make_shared<GoogleDriveTransfer>(std::move(*plan), allowDeletions,
                          GoogleDriveEngine::RunServices {
                              m_drive.connection, m_drive.resumeStore, m_clock, log }),
        log, QStringLiteral("Checking Google Drive"), filesTotal };
}

QCoro::Task<std::expected<void, QString>> DriveRoad::completeAttempt(bool)
{
    co_return {};
}

} // namespace mv

#include "coordination/DriveRoad.h"

#include "coordination/RunTicket.h"
#include "drive/DrivePreview.h"
#include "drive/GoogleDriveTransfer.h"
#include "drive/RunPlanning.h"
#include "engine/run/LogPath.h"

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The plan a person's mirror preview was made from.
struct PlanPreviewed final : PreparedRun {
    PlanPreviewed(GoogleDrivePlan previewed, DeletionSet confirmed)
        : PreparedRun(std::move(confirmed))
        , plan(std::move(previewed))
    {
    }
    GoogleDrivePlan plan;
};

} // namespace

DriveRoad::DriveRoad(BackupJob job, BackupDestination destination, std::shared_ptr<RunTicket> ticket,
    GoogleDriveServices drive, Clock& clock, VolumeLane& lane)
    : m_job(std::move(job))
    , m_destination(std::move(destination))
    , m_ticket(std::move(ticket))
    , m_drive(std::move(drive))
    , m_clock(clock)
    , m_lane(lane)
{
}

RunEnding::Words DriveRoad::endingWords(bool) const
{
    static const RunEnding::Words words { QStringLiteral("Google Drive backup complete"),
        QStringLiteral(" could not upload"),
        QStringLiteral("Files already uploaded stay in Google Drive. Open Activity for the log."),
        QStringLiteral("cloud"),
        QStringLiteral("Cancelled by the user. Files already uploaded stay in Google Drive."),
        QStringLiteral("Cancelled. Files already uploaded were kept."),
        QStringLiteral("Cancelled by the user. Nothing was uploaded."),
        QStringLiteral("Cancelled. Nothing was uploaded.") };
    return words;
}

// A confirmed mirror's first attempt runs on the plan its preview was made from: a second scan would cost
// as much again. What the preview found to trash goes with it: all the confirmation covers.
QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> DriveRoad::previewMirror(AppSettings)
{
    auto planning = makePlan();
    std::expected<GoogleDrivePlan, PreflightFailure> planned = co_await planning;
    if (m_ticket->abandoned)
        co_return std::unexpected(PreflightFailure({}, {})); // gone at quit: nobody reads it
    if (!planned)
        co_return std::unexpected(planned.error());
    auto previewing = wouldTrash(*planned);
    const std::expected<MirrorPreview, PreflightFailure> preview = co_await previewing;
    if (!preview)
        co_return std::unexpected(preview.error());
    co_return MirrorCheck { *preview,
        std::make_shared<const PlanPreviewed>(std::move(*planned), preview->every) };
}

// Planning and preview failures end the run at once: waiting would not change them. Retries plan afresh.
// Every mirror attempt lists Drive again just before its upload, a confirmed one too: the run trashes what
// Drive holds then, and a confirmation covers only what its preview showed. An attempt that would trash
// anything else waits for confirmation.
QCoro::Task<TransferRoad::Preparation> DriveRoad::prepare(AppSettings)
{
    std::expected<GoogleDrivePlan, PreflightFailure> plan;
    if (const auto confirmed = std::dynamic_pointer_cast<const PlanPreviewed>(m_ticket->prepared)) {
        plan = confirmed->plan;
        // The plan serves one attempt; the confirmation stays with the run.
        m_ticket->prepared = std::make_shared<const PreparedRun>(confirmed->confirmedDeletions);
    } else {
        auto planning = makePlan();
        plan = co_await planning;
    }
    // A cancel that came while planning wins over whatever planning found.
    if (m_ticket->stopping())
        co_return Stopped {};
    if (!plan)
        co_return plan.error();

    if (plan->mode == BackupMode::mirror) {
        auto previewing = wouldTrash(*plan);
        const std::expected<MirrorPreview, PreflightFailure> preview = co_await previewing;
        if (m_ticket->stopping())
            co_return Stopped {};
        if (!preview)
            co_return preview.error();
        if (!m_ticket->confirmedDeletions().covers(preview->every))
            co_return Deletions { preview->totalDeletions };
    }
    const bool allowDeletions = plan->mode == BackupMode::mirror;

    m_folder = Folder { plan->folderID, plan->account };
    if (!m_logPath) {
        QFuture<QString> naming = LogPath::prepareOnWorker(QStringLiteral("google-"));
        const QString named = co_await naming;
        if (m_ticket->stopping())
            co_return Stopped {};
        m_logPath = named;
    }
    const QString log = *m_logPath;
    const auto filesTotal = qint64(plan->files.size());
    // The upload reports while it works, file by file and piece by piece: one that has told nothing for a
    // while waits on its source or on Drive.
    co_return Ready { std::make_shared<GoogleDriveTransfer>(std::move(*plan), allowDeletions,
                          GoogleDriveEngine::RunServices {
                              m_drive.connection, m_drive.resumeStore, m_clock, log, m_lane }),
        log, QStringLiteral("Checking Google Drive"), filesTotal, true };
}

void DriveRoad::keepLearnt(BackupDestination& stored) const
{
    if (!m_folder)
        return;
    stored.googleFolderID = m_folder->folderID;
    stored.googleAccount = m_folder->account;
}

QCoro::Task<std::expected<GoogleDrivePlan, PreflightFailure>> DriveRoad::makePlan()
{
    return GoogleDriveEngine::makePlan(m_job, m_destination,
        GoogleDriveEngine::PlanningServices {
            m_drive.auth, m_drive.credentials, m_drive.connection, m_drive.log, m_lane });
}

QCoro::Task<std::expected<MirrorPreview, PreflightFailure>> DriveRoad::wouldTrash(GoogleDrivePlan plan)
{
    auto previewing = GoogleDriveEngine::preview(std::move(plan), m_drive.connection);
    const std::expected<GoogleDrivePreview, PreflightFailure> preview = co_await previewing;
    if (!preview)
        co_return std::unexpected(preview.error());
    co_return MirrorPreview { preview->deletions, preview->totalDeletions, preview->every };
}

QCoro::Task<std::expected<void, QString>> DriveRoad::completeAttempt(bool)
{
    co_return {};
}

} // namespace mv

#include "drive/BackupRun.h"

#include "drive/DriveFolders.h"
#include "drive/DrivePreview.h"
#include "drive/GoogleDriveRunController.h"
#include "drive/GoogleProgressMeter.h"
#include "drive/GoogleRunLog.h"
#include "drive/KindClash.h"
#include "drive/RemoteIndex.h"
#include "drive/RemovalPass.h"
#include "drive/ResumePass.h"
#include "drive/RunTally.h"
#include "drive/TransferPass.h"
#include "google/GoogleAuthError.h"
#include "google/GoogleDriveError.h"
#include "google/GoogleResumeStore.h"
#include "platform/Clock.h"
#include "platform/DescribedError.h"

namespace mv::GoogleDriveEngine {

namespace {

GoogleProgressSnapshot finalReport(const GoogleDrivePlan& plan, double bytesPerSecond)
{
    const qsizetype fileCount = qsizetype(plan.files.size());
    return GoogleProgressSnapshot { 1.0, plan.totalBytes, bytesPerSecond, fileCount, fileCount, std::nullopt,
        0.0 };
}

// The kind of a failure, for its notice: Drive's storage by Google's reason for the refusal, a connection by
// the system's words; any other failure speaks for itself.
FailureCause causeOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GoogleDriveError& error) {
        if (error.storageFull())
            return FailureCause::driveFull;
    } catch (const GoogleTransportError& error) {
        return failureCauseOfLine(error.description());
    } catch (...) {
    }
    return FailureCause::unknown;
}

} // namespace

QCoro::Task<GoogleDriveOutcome> run(GoogleDrivePlan plan, bool allowDeletions, RunServices services,
    GoogleDriveRunController& controller, ProgressHandler onProgress)
{
    const QDateTime start = services.clock.now();
    const auto secondsSinceStart
        = [&services, start] { return double(start.msecsTo(services.clock.now())) / 1000.0; };
    GoogleRunLog log(services.logPath);
    // Each item the scan left out, with why, where a person can look it up.
    for (const QString& warning : plan.warnings)
        log.appendEssential(QStringLiteral("SKIP ") + warning);
    GoogleDriveClient client = services.connection.client(plan.tokenProvider, plan.tokenRefresh);
    GoogleDriveUploader uploader
        = services.connection.uploader(plan.tokenProvider, plan.tokenRefresh, services.clock, services.lane);
    GoogleResumeStore& store = services.resumeStore;
    RunTally tally;
    GoogleDriveOutcome outcome;
    std::optional<QString> removed; // the removal's sentence, when it ran
    std::exception_ptr failure;
    try {
        auto indexing = buildRemoteIndex(client, plan.folderID, &log);
        const RemoteIndex index = co_await indexing;
        // Drive never gets a second item of a name it holds: a mirror trashes the item of the other kind
        // before the source's takes its place; any other run leaves it and backs up the rest.
        std::vector<KindClash> kept = kindClashes(plan, index); // those left in Drive
        std::optional<RemovalPass> removal;
        if (plan.mode == BackupMode::mirror && allowDeletions) {
            removal.emplace(extraItems(plan, index), RemovalPass::Context { client, controller, log, tally });
            auto clearing = removal->removeAtOrBelow(pathsOf(kept));
            co_await clearing;
            kept.clear();
        }
        for (const KindClash& clash : kept)
            log.appendEssential(QStringLiteral("SKIP ") + clash.description());
        // No conditional expressions with temporaries here: GCC 12 loses them across a co_await.
        std::optional<GoogleDrivePlan> narrowed;
        if (!kept.empty())
            narrowed = planWithout(plan, pathsOf(kept));
        const GoogleDrivePlan& backedUp = narrowed ? *narrowed : plan;

        DriveFolders folders(backedUp.folderID, QHash<QString, GoogleDriveItem>(index.folders));
        auto ensuring = folders.ensure(client, backedUp.directories, log);
        co_await ensuring;

        GoogleProgressMeter meter(services.clock);
        const ResumedFiles resumed = resumePass(backedUp, index.files, store, log);
        tally.skipped = resumed.count;
        tally.filesDone = resumed.count;
        tally.doneBytes = resumed.bytes;
        if (onProgress)
            onProgress(firstReport(backedUp, resumed));
        if (const std::optional<QString> line = resumeLine(resumed))
            log.append(*line);

        TransferPass transfers({ backedUp, index.files, folders, resumed.keys, store, uploader, controller,
            services.clock, services.lane, meter, log, onProgress, tally });
        auto transferring = transfers.run();
        co_await transferring;

        if (removal) {
            auto removingRest = removal->removeRest();
            removed = co_await removingRest;
        }
        if (!kept.empty())
            throw KindClashError(kept);
    } catch (...) {
        failure = std::current_exception();
    }

    outcome.uploaded = tally.uploaded;
    outcome.skipped = tally.skipped;
    outcome.deleted = tally.deleted;
    outcome.bytes = tally.uploadedBytes;
    if (failure) {
        // A cancel makes the running upload throw; that is the cancel, not a failure.
        outcome.warnings.clear();
        if (controller.cancelled()) {
            outcome.cancelled = true;
        } else {
            outcome.errorMessage = describeError(failure);
            outcome.cause = causeOf(failure);
            log.appendEssential(QStringLiteral("ERROR ") + *outcome.errorMessage);
            if (log.unwritten())
                *outcome.errorMessage += u' ' + *log.unwritten();
        }
        outcome.duration = secondsSinceStart();
        outcome.logTruncated = log.truncated();
        outcome.logLostEssentials = log.essentialLost();
        outcome.logPath = log.finish();
        if (log.unwritten())
            outcome.logPath.reset();
        store.flushRecords();
        co_return outcome;
    }

    // Only the first warning is the run's summary, the rest counted after it: a file that may be stored half
    // old, half new leads, then what was not backed up. The removal's count is a note, told after them and
    // never counted among the items the log names.
    outcome.warnings = tally.warnings + plan.warnings;
    if (removed)
        outcome.notes.append(*removed);
    for (const QString& warning : std::as_const(tally.warnings))
        log.appendEssential(QStringLiteral("WARNING ") + warning);
    outcome.duration = secondsSinceStart();
    outcome.logTruncated = log.truncated();
    outcome.logLostEssentials = log.essentialLost();
    outcome.logPath = log.finish();
    // A log that could not be written is told, and no summary sends the person to it.
    if (log.unwritten()) {
        outcome.notes.append(*log.unwritten());
        outcome.logLostEssentials = true;
        outcome.logPath.reset();
    }
    const double averageSpeed = tally.uploadedBytes >= 1 && outcome.duration > 0
        ? double(tally.uploadedBytes) / outcome.duration
        : 0;
    if (onProgress)
        onProgress(finalReport(plan, averageSpeed));
    store.flushRecords();
    co_return outcome;
}

} // namespace mv::GoogleDriveEngine

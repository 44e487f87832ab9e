/*
 * Adapts one Drive engine run to the generic transfer interface. run forwards the engine's
 * progress snapshots to the listener as TransferProgress. It then turns the engine's outcome into
 * a TransferOutcome, field by field.
 */
#include "drive/GoogleDriveTransfer.h"

#include <memory>

namespace mv {

GoogleDriveTransfer::GoogleDriveTransfer(
    GoogleDrivePlan plan, bool allowDeletions, GoogleDriveEngine::RunServices services)
    : m_plan(std::move(plan))
    , m_allowDeletions(allowDeletions)
    , m_services(std::move(services))
{
}

QCoro::Task<TransferOutcome> GoogleDriveTransfer::run(TransferListener& listener)
{
    // The listener is only promised until this task returns; a report that comes later is dropped.
    const auto listening = std::make_shared<TransferListener*>(&listener);
    const GoogleDriveEngine::ProgressHandler onProgress
        = [listening](const GoogleProgressSnapshot& snapshot) {
              TransferListener* const receiver = *listening;
              if (!receiver)
                  return;
              // The listener hears of a file only when the snapshot names a current one.
              if (snapshot.currentFile)
                  receiver->transferred(*snapshot.currentFile);
              receiver->sampled(progressOf(snapshot));
          };
    listener.started();
    auto running = GoogleDriveEngine::run(m_plan, m_allowDeletions, m_services, m_controller, onProgress);
    const GoogleDriveOutcome outcome = co_await running;
    *listening = nullptr;
    co_return outcomeOf(outcome);
}

TransferProgress GoogleDriveTransfer::progressOf(const GoogleProgressSnapshot& snapshot)
{
    // A snapshot without a fraction reports 0.
    return { snapshot.bytes, snapshot.fraction.value_or(0), snapshot.bytesPerSecond, snapshot.etaSeconds,
        snapshot.filesDone, snapshot.filesTotal, std::nullopt };
}

TransferOutcome GoogleDriveTransfer::outcomeOf(const GoogleDriveOutcome& outcome)
{
    TransferOutcome judged;
    judged.filesCopied = outcome.uploaded;
    judged.filesSkipped = outcome.skipped;
    judged.filesDeleted = outcome.deleted;
    judged.bytes = outcome.bytes;
    judged.warnings = outcome.warnings;
    judged.notes = outcome.notes;
    judged.logPath = outcome.logPath;
    judged.logTruncated = outcome.logTruncated;
    judged.logLostEssentials = outcome.logLostEssentials;
    judged.cancelled = outcome.cancelled;
    // Failure is present only when the engine stopped on an error; a cancelled run carries no
    // message, only cancelled.
    judged.failure = outcome.errorMessage;
    judged.cause = outcome.cause;
    judged.duration = outcome.duration;
    return judged;
}

} // namespace mv

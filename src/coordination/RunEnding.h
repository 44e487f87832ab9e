#pragma once

#include "coordination/CoordinatorIssue.h"
#include "engine/run/FailureCause.h"
#include "model/BackupRunRecord.h"
#include "model/Enumerations.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace mv {

class PreflightFailure;
struct TransferOutcome;

// Everything one ending of a backup run or a restore writes, worked out before any of it is written: the
// completed history row, the destination's new status, how the live entry ends, and the issue it raises. One
// set of endings serves every way of moving the files; only their words differ.
struct RunEnding {
    BackupRunRecord record; // the run's row, completed: end time, result, counters, summary, log
    std::optional<QString> lastError; // the destination's new lastError
    RunPhase phase = RunPhase::completed; // the live entry's final phase
    QString message; // and its final message
    std::optional<CoordinatorIssue> issue;
    qint64 filesCompleted = 0; // shown on a completed entry
    // A failed transfer's or refused attempt's kind, for its notice.
    FailureCause cause = FailureCause::unknown;

    // What an ending says that depends on where the files went: what stays there after a failure or a
    // cancel, and what a success is called.
    struct Words {
        QString complete; // a success's message when it has no warning
        QString failedTitle; // follows the job's name in a failure's issue
        QString failedAdvice;
        QString failedSymbol;
        QString cancelledSummary;
        QString cancelledMessage;
        // A cancel before any attempt reached its transfer.
        QString cancelledUnwrittenSummary;
        QString cancelledUnwrittenMessage;
    };

    bool succeeded() const { return record.result == RunResult::success; }
    // Adds `sentence`, about the run as a whole, after the row's summary, and after the entry's message and
    // the destination's last error wherever they tell that summary, and after a failure's issue.
    void tell(const QString& sentence);

    // Adds what one attempt's transfer did to the run's row, and leads the row to its log: a row counts
    // every attempt of its run. The endings below add their own attempt's outcome to the row they are given.
    static void addAttempt(BackupRunRecord& record, const TransferOutcome& outcome);

    // The transfer succeeded; its warnings do not make it fail. The summary is the first warning, saying
    // how many more the log holds, then the outcome's notes.
    static RunEnding success(
        const TransferOutcome& outcome, const Words& words, BackupRunRecord record, const QDateTime& now);
    // The last allowed attempt failed with the outcome's failure.
    static RunEnding failure(const TransferOutcome& outcome, const Words& words, const QString& jobName,
        BackupRunRecord record, const QDateTime& now);
    // Cancelled by the user, with the outcome of the transfer that was stopped when there was one. A run
    // whose row leads to no log had no attempt reach its transfer: nothing was written.
    static RunEnding cancelled(const std::optional<TransferOutcome>& outcome, const Words& words,
        BackupRunRecord record, const QDateTime& now);
    // The run could not start: none of its `attempts` got past its checks, the last for `failure`. The row
    // leads to the failure's log when it has one.
    static RunEnding preflightFailure(
        const PreflightFailure& failure, BackupRunRecord record, const QDateTime& now, qint64 attempts = 1);
    // The refusal as the run that ends with it tells it. One that waited for another writer to leave the
    // folder says that writer kept it, and tells a failure, as nothing brings the run back by itself.
    static PreflightFailure endedRefusal(PreflightFailure refusal);
    // A mirror run that would delete `count` items waits for the user's confirmation.
    static RunEnding waitingForDeletions(
        qint64 count, const QString& destinationName, BackupRunRecord record, const QDateTime& now);

    // The row ended now with `result` and `summary` (also the destination's lastError); the entry ends in
    // `phase` showing `message`. The other endings start from this.
    static RunEnding concluding(BackupRunRecord record, const QDateTime& now, RunResult result,
        std::optional<QString> summary, RunPhase phase, QString message);

    // "Mirror would delete <count> items at <destination>. Open the dashboard to review and confirm."
    static QString waitingText(qint64 count, const QString& destinationName);
    // A success is worth a desktop notice when it took more than 30 s or copied more than 50,000,000 bytes.
    static bool deservesSuccessNotice(double durationSeconds, qint64 bytes);
};

} // namespace mv

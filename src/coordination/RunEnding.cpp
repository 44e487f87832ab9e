/*
 * Works out each RunEnding without writing anything: success, failure, cancelled, preflightFailure
 * and waitingForDeletions each add their own attempt to the row where they have one and then pass
 * through concluding(). concluding() stamps the end time and the result, masks the summary and the
 * message, and gives the row's summary and the destination's lastError the same text. The named
 * endings then set an issue, a failure cause or a count on the result, and tell() can add
 * sentences about the whole run afterwards.
 */
#include "coordination/RunEnding.h"

#include "engine/run/PreflightFailure.h"
#include "engine/transfer/TransferOutcome.h"
#include "model/Format.h"
#include "model/Redactor.h"

namespace mv {

void RunEnding::addAttempt(BackupRunRecord& record, const TransferOutcome& outcome)
{
    record.bytesTransferred += outcome.bytes;
    record.filesCopied += outcome.filesCopied;
    record.filesUpdated += outcome.filesUpdated;
    record.filesDeleted += outcome.filesDeleted;
    // An attempt without a log keeps the log path of an earlier attempt, and a truncation, once
    // seen, stays marked.
    if (outcome.logPath)
        record.logPath = outcome.logPath;
    record.logTruncated = record.logTruncated || outcome.logTruncated;
}

RunEnding RunEnding::concluding(BackupRunRecord record, const QDateTime& now, RunResult result,
    std::optional<QString> summary, RunPhase phase, QString message)
{
    // Whatever road the text came by (ssh's output, an API's answer, rsync's lines), it is masked here,
    // before the row, the destination and the entry keep it.
    if (summary)
        summary = Redactor::redact(*summary);
    record.endedAt = now;
    record.result = result;
    record.errorSummary = summary;
    // The issue starts empty and filesCompleted starts at 0; lastError starts as the masked
    // summary.
    return { std::move(record), std::move(summary), phase, Redactor::redact(message), std::nullopt, 0 };
}

void RunEnding::tell(const QString& sentence)
{
    const std::optional<QString> summary = record.errorSummary;
    const auto followed
        = [&sentence](const QString& text) { return text.isEmpty() ? sentence : text + u' ' + sentence; };
    // With a summary "Copied." and the sentence "Kept 2 snapshots.", this gives "Copied. Kept 2
    // snapshots."; with no summary, the sentence alone. The sentence itself is not masked here.
    record.errorSummary = followed(summary.value_or(QString()));
    // lastError follows only when it told the old summary, so a cancel's "Cancelled" stays as it
    // was.
    if (lastError == summary)
        lastError = record.errorSummary;
    // A success without a summary shows its words, and one with a summary shows the summary.
    if (!summary || message == *summary)
        message = *record.errorSummary;
    if (issue && !succeeded())
        issue->message = followed(issue->message);
}

RunEnding RunEnding::success(
    const TransferOutcome& outcome, const Words& words, BackupRunRecord record, const QDateTime& now)
{
    addAttempt(record, outcome);
    QStringList sentences;
    if (!outcome.warnings.isEmpty()) {
        QString lead = outcome.warnings.first();
        // "N more" counts the further items the log names, and the log is named only where it holds them
        // all.
        if (outcome.warnings.size() > 1)
            lead += (outcome.logLostEssentials ? QStringLiteral(" … and %1 more.")
                                               : QStringLiteral(" … and %1 more; see the log."))
                        .arg(outcome.warnings.size() - 1);
        sentences << lead;
    }
    sentences += outcome.notes;
    const std::optional<QString> summary
        = sentences.isEmpty() ? std::nullopt : std::optional(sentences.join(u' '));
    RunEnding result = concluding(std::move(record), now, RunResult::success, summary, RunPhase::completed,
        summary.value_or(words.complete));
    // Updated files are not counted in this total.
    result.filesCompleted = outcome.filesCopied + outcome.filesSkipped;
    return result;
}

RunEnding RunEnding::failure(const TransferOutcome& outcome, const Words& words, const QString& jobName,
    BackupRunRecord record, const QDateTime& now)
{
    addAttempt(record, outcome);
    // A failure without text gives an empty summary rather than none.
    const QString message = outcome.failure.value_or(QString());
    RunEnding result
        = concluding(std::move(record), now, RunResult::failed, message, RunPhase::failed, message);
    result.issue = CoordinatorIssue::make(
        jobName + words.failedTitle, message, words.failedAdvice, words.failedSymbol);
    result.cause = outcome.cause;
    return result;
}

RunEnding RunEnding::cancelled(const std::optional<TransferOutcome>& outcome, const Words& words,
    BackupRunRecord record, const QDateTime& now)
{
    // Decided before this attempt is added: a log left by an earlier attempt counts as written.
    const bool unwritten = !outcome && !record.logPath;
    if (outcome)
        addAttempt(record, *outcome);
    RunEnding result = concluding(std::move(record), now, RunResult::cancelled,
        unwritten ? words.cancelledUnwrittenSummary : words.cancelledSummary, RunPhase::cancelled,
        unwritten ? words.cancelledUnwrittenMessage : words.cancelledMessage);
    result.lastError = QStringLiteral("Cancelled");
    return result;
}

RunEnding RunEnding::preflightFailure(
    const PreflightFailure& failure, BackupRunRecord record, const QDateTime& now, qint64 attempts)
{
    if (failure.logPath)
        record.logPath = failure.logPath;
    QString summary = failure.combined();
    if (attempts > 1)
        summary += QStringLiteral(" Marrowvale tried %1 times.").arg(attempts);
    RunEnding result
        = concluding(std::move(record), now, RunResult::failed, summary, RunPhase::waiting, failure.title);
    result.issue = CoordinatorIssue::from(failure);
    result.cause = failure.cause;
    return result;
}

PreflightFailure RunEnding::endedRefusal(PreflightFailure refusal)
{
    if (!refusal.folderTaken)
        return refusal;
    refusal.message
        = QStringLiteral("Another backup was writing into this folder, so this run could not start.");
    // Marked as not temporary, so this ending reports a failure instead of something that clears
    // by itself.
    refusal.isTemporary = false;
    return refusal;
}

RunEnding RunEnding::waitingForDeletions(
    qint64 count, const QString& destinationName, BackupRunRecord record, const QDateTime& now)
{
    const QString text = waitingText(count, destinationName);
    // The run counts as skipped rather than failed, and the waiting text becomes both the row's
    // summary and lastError.
    RunEnding result = concluding(std::move(record), now, RunResult::skipped, text, RunPhase::waiting,
        QStringLiteral("Needs confirmation"));
    result.issue = CoordinatorIssue::make(QStringLiteral("Mirror needs confirmation"), text,
        QStringLiteral("Open the dashboard, choose Mirror preview, then run again."),
        QStringLiteral("exclamationmark.shield"));
    return result;
}

QString RunEnding::waitingText(qint64 count, const QString& destinationName)
{
    return QStringLiteral("Mirror would delete ") + Format::grouped(count) + QStringLiteral(" items at ")
        + destinationName + QStringLiteral(". Open the dashboard to review and confirm.");
}

bool RunEnding::deservesSuccessNotice(double durationSeconds, qint64 bytes)
{
    // For example, exactly 30 s and 50,000,000 bytes earns no notice; 30.1 s or one byte more
    // does.
    return durationSeconds > 30.0 || bytes >= 50'000'001;
}

} // namespace mv

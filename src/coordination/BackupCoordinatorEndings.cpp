#include "coordination/BackupCoordinator.h"

#include "coordination/NotificationService.h"
#include "coordination/RunEnding.h"
#include "engine/PreflightFailure.h"
#include "model/ConfigurationStore.h"
#include "model/Format.h"
#include "model/HistoryRepository.h"

#include <QMetaObject>

#include <algorithm>

// The endings of a run: each completes the history row, writes the destination's status, shows the final
// phase for 6 s, raises its issue or posts its notice, tells the application state and pumps the queue.

namespace mv {

namespace {

using namespace std::chrono_literals;

constexpr auto finishedEntryHold = 6s;

} // namespace

void BackupCoordinator::finishSuccess(const TransferOutcome& outcome, const TransferRoad& road,
    const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
{
    TransferOutcome told = outcome;
    told.notes += road.notesAfterSuccess();
    RunEnding ending = RunEnding::success(told, road.endingWords(), record, record.endNow(m_clock));
    ending.issue = road.issueAfterSuccess();
    conclude(item, key, ending, &road, [&] {
        if (!settings().notifySuccess || !RunEnding::deservesSuccessNotice(outcome.duration, outcome.bytes))
            return;
        m_notifications.post(item.job.name + QStringLiteral(" is backed up"),
            Format::bytes(outcome.bytes) + QStringLiteral(" copied to ") + item.destination.name
                + QStringLiteral(" in ") + Format::duration(outcome.duration) + QStringLiteral("."),
            NotificationService::freshIdentifier());
    });
}

void BackupCoordinator::finishFailure(const TransferOutcome& outcome, const TransferRoad& road,
    const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
{
    RunEnding ending
        = RunEnding::failure(outcome, road.endingWords(), item.job.name, record, record.endNow(m_clock));
    conclude(item, key, ending, &road, [&] {
        if (settings().notifyFailure)
            m_notifications.failure(item.job.name, item.destination.name, ending.message, ending.cause);
    });
}

void BackupCoordinator::finishCancelled(const std::optional<TransferOutcome>& outcome,
    const TransferRoad& road, const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
{
    RunEnding ending = RunEnding::cancelled(outcome, road.endingWords(), record, record.endNow(m_clock));
    conclude(item, key, ending, nullptr, [] {});
}

void BackupCoordinator::finishPreflightFailure(const PreflightFailure& refusal, const QueuedRun& item,
    const RunKey& key, const BackupRunRecord& record, qint64 attempts)
{
    const PreflightFailure failure = RunEnding::endedRefusal(refusal);
    // A destination that is away is reported once per absence, across launches too: until a run of it ends
    // otherwise, its stored last error is this same absence. Read before this ending is stored.
    RunEnding ending = RunEnding::preflightFailure(failure, record, record.endNow(m_clock), attempts);
    const bool toldBefore = failure.isTemporary && lastEndedWith(item, ending.lastError);
    conclude(item, key, ending, nullptr, [&] {
        if (!failure.isTemporary) {
            if (settings().notifyFailure)
                m_notifications.failure(item.job.name, item.destination.name, ending.message, ending.cause);
            return;
        }
        if (!settings().notifyOffline || toldBefore)
            return;
        m_notifications.offline(item.job.name, item.destination.name, failure.combined());
    });
}

bool BackupCoordinator::lastEndedWith(const QueuedRun& item, const std::optional<QString>& error) const
{
    const std::optional<BackupJob> job = m_store.job(item.job.id);
    if (!job)
        return false;
    const BackupDestination* stored = job->destination(item.destination.id);
    return stored && stored->lastError == error;
}

void BackupCoordinator::finishWaitingDeletions(
    qint64 count, const QueuedRun& item, const RunKey& key, const BackupRunRecord& record)
{
    RunEnding ending
        = RunEnding::waitingForDeletions(count, item.destination.name, record, record.endNow(m_clock));
    conclude(item, key, ending, nullptr, [&] {
        if (settings().notifyFailure)
            m_notifications.failure(item.job.name, item.destination.name, *ending.record.errorSummary);
    });
}

void BackupCoordinator::conclude(const QueuedRun& item, const RunKey& key, RunEnding& ending,
    const TransferRoad* transferred, const std::function<void()>& notify)
{
    // The run's lease ends with it, whichever way it ended, and each of its endings tells when another
    // writer took its folder over at some point of it.
    if (const auto it = m_runs.find(key); it != m_runs.end() && it->started)
        it->started->concluded(ending);
    m_history.update(ending.record);
    m_admission.release(key);
    const QDateTime endedAt = ending.record.endedAt.value_or(m_clock.now());
    m_store.updateDestination(item.job.id, item.destination.id, [&](BackupDestination& destination) {
        destination.lastAttempt = endedAt;
        if (ending.succeeded())
            destination.lastSuccess = endedAt;
        destination.lastResult = ending.record.result;
        destination.lastError = ending.lastError;
        if (transferred)
            transferred->keepLearnt(destination);
    });
    if (const auto it = m_runs.find(key); it != m_runs.end()) {
        // The finished entry is kept here once the run is gone.
        if (it->started)
            it->entry = it->started->entry();
        it->started.reset();
        RunProgress& progress = it->entry.progress;
        progress.phase = ending.phase;
        progress.message = ending.message;
        if (ending.succeeded()) {
            progress.fraction = 1.0;
            progress.bytesTransferred = ending.record.bytesTransferred;
            progress.filesCompleted = ending.filesCompleted;
        }
        Q_EMIT runChanged(key);
    }
    if (ending.issue)
        setIssue(ending.issue);
    notify();
    scheduleRemoval(key);
    Q_EMIT runFinished(key);
    pump();
    noteEnded();
}

// The entry of a finished run stays visible for 6 s, unless the key was queued again meanwhile.
void BackupCoordinator::scheduleRemoval(const RunKey& key)
{
    const auto it = m_runs.find(key);
    if (it == m_runs.end())
        return;
    if (it->removal)
        it->removal->cancel();
    it->removal = m_clock.after(finishedEntryHold, [self = QPointer<BackupCoordinator>(this), key] {
        if (!self)
            return;
        const auto run = self->m_runs.find(key);
        if (run == self->m_runs.end())
            return;
        switch (run->entry.progress.phase) {
        case RunPhase::waiting:
        case RunPhase::completed:
        case RunPhase::failed:
        case RunPhase::cancelled:
            // The alarm is the caller: it is let go of once this call has returned.
            QMetaObject::invokeMethod(
                self, [fired = std::move(run->removal)] {}, Qt::QueuedConnection);
            self->removeEntry(key);
            break;
        default:
            break;
        }
    });
}

} // namespace mv

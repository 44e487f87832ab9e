#include "coordination/BackupCoordinator.h"

#include "coordination/NotificationService.h"
#include "coordination/RunEnding.h"
#include "model/ConfigurationStore.h"

#include <QMetaObject>

// What the coordinator writes of a run's ending, which the run worked out (CoordinatedRun::end()): the
// destination's status, the finished entry shown for 6 s, the issue or notice; then it pumps the queue.

namespace mv {

namespace {

using namespace std::chrono_literals;

constexpr auto finishedEntryHold = 6s;

} // namespace

void BackupCoordinator::ended(
    const RunKey& key, const RunEnding& ending, const EndingNotice& notice, const TransferRoad* learnt)
{
    // A destination that is away is reported once per absence, across launches too: until a run of it ends
    // otherwise, its stored last error is this same absence. Read before this ending is stored.
    const bool toldBefore
        = notice.kind == EndingNotice::Kind::offline && lastEndedWith(key, ending.lastError);
    m_admission.release(key);
    const QDateTime endedAt = ending.record.endedAt.value_or(m_clock.now());
    m_store.updateDestination(key.jobID, key.destinationID, [&](BackupDestination& destination) {
        destination.lastAttempt = endedAt;
        if (ending.succeeded())
            destination.lastSuccess = endedAt;
        destination.lastResult = ending.record.result;
        destination.lastError = ending.lastError;
        if (learnt)
            learnt->keepLearnt(destination);
    });
    // The finished entry is kept here once the run is gone.
    std::optional<ActiveRun> finished;
    if (const auto it = m_runs.find(key); it != m_runs.end() && it->started) {
        it->entry = it->started->entry();
        it->started.reset();
        finished = it->entry;
        Q_EMIT runChanged(key);
    }
    if (ending.issue)
        setIssue(ending.issue);
    if (finished)
        post(*finished, notice, ending.cause, toldBefore);
    scheduleRemoval(key);
    Q_EMIT runFinished(key);
    pump();
    noteEnded();
}

bool BackupCoordinator::lastEndedWith(const RunKey& key, const std::optional<QString>& error) const
{
    const std::optional<BackupJob> job = m_store.job(key.jobID);
    if (!job)
        return false;
    const BackupDestination* stored = job->destination(key.destinationID);
    return stored && stored->lastError == error;
}

void BackupCoordinator::post(
    const ActiveRun& entry, const EndingNotice& notice, FailureCause cause, bool toldBefore)
{
    switch (notice.kind) {
    case EndingNotice::Kind::none:
        return;
    case EndingNotice::Kind::success:
        if (settings().notifySuccess)
            m_notifications.post(entry.jobName + QStringLiteral(" is backed up"), notice.text,
                NotificationService::freshIdentifier());
        return;
    case EndingNotice::Kind::failure:
        if (settings().notifyFailure)
            m_notifications.failure(entry.jobName, entry.destinationName, notice.text, cause);
        return;
    case EndingNotice::Kind::offline:
        if (settings().notifyOffline && !toldBefore)
            m_notifications.offline(entry.jobName, entry.destinationName, notice.text);
        return;
    }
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

#include "coordination/BackupCoordinator.h"

#include "coordination/FolderKey.h"
#include "coordination/RestoreCoordinator.h"
#include "coordination/RunEnding.h"
#include "coordination/RunPhaseGroups.h"
#include "model/ConfigurationStore.h"
#include "model/HistoryRepository.h"
#include "platform/VolumeLane.h"
#include "platform/WhenFinished.h"

#include <algorithm>

// Admission, the queue, the controls and shutdown; the endings' writing is in BackupCoordinatorEndings.cpp.
// A started run's attempts are its own (CoordinatedRun).

namespace mv {

namespace {

using namespace std::chrono_literals;

// How long shutdown waits for the runs it stopped: a transfer kills a child that ignores SIGTERM after
// 4 s, so this leaves room for that and for the last output to be read.
constexpr auto transferStopBound = 8s;

} // namespace

BackupCoordinator::BackupCoordinator(ConfigurationStore& store, HistoryRepository& history,
    NotificationService& notifications, GoogleDriveServices drive, Clock& clock, VolumeLane& lane,
    std::optional<WriterIdentity> writer, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_history(history)
    , m_notifications(notifications)
    , m_drive(std::move(drive))
    , m_clock(clock)
    , m_lane(lane)
    , m_writer(std::move(writer))
    , m_restores(new RestoreCoordinator(store, history, notifications, m_inUse, clock, lane, this))
    , m_admission(clock)
{
    connect(m_restores, &RestoreCoordinator::issueRaised, this, &BackupCoordinator::setIssue);
    connect(m_restores, &RestoreCoordinator::restoreRecorded, this, &BackupCoordinator::noteEnded);
}

BackupCoordinator::~BackupCoordinator()
{
    m_shutDown = true;
    for (const std::weak_ptr<RunTicket>& preview : std::as_const(m_previews)) {
        if (const auto ticket = preview.lock())
            ticket->abandoned = true;
    }
    for (Run& run : m_runs) {
        if (run.started)
            run.started->abandon();
        if (run.removal)
            run.removal->cancel();
    }
}

QList<ActiveRun> BackupCoordinator::runs() const
{
    QList<const Run*> admitted;
    admitted.reserve(m_runs.size());
    for (const Run& run : m_runs)
        admitted.append(&run);
    std::sort(admitted.begin(), admitted.end(),
        [](const Run* a, const Run* b) { return a->admission < b->admission; });
    QList<ActiveRun> entries;
    entries.reserve(admitted.size());
    for (const Run* run : admitted)
        entries.append(shown(*run));
    return entries;
}

std::optional<ActiveRun> BackupCoordinator::run(const RunKey& key) const
{
    const auto it = m_runs.constFind(key);
    return it == m_runs.cend() ? std::nullopt : std::optional(shown(*it));
}

ActiveRun BackupCoordinator::shown(const Run& run)
{
    return run.started ? run.started->entry() : run.entry;
}

std::shared_ptr<CoordinatedRun> BackupCoordinator::startedRun(const RunKey& key) const
{
    const auto it = m_runs.constFind(key);
    return it == m_runs.cend() ? nullptr : it->started;
}

QList<ActiveRun> BackupCoordinator::activeRuns() const
{
    return liveOldestFirst(runs());
}

int BackupCoordinator::activeCount() const
{
    return countActive(runs());
}

void BackupCoordinator::setIssue(std::optional<CoordinatorIssue> issue)
{
    m_issue = std::move(issue);
    Q_EMIT issueChanged();
}

void BackupCoordinator::enqueue(const BackupJob& job, const BackupDestination& destination,
    RunTrigger trigger, bool confirmedMirror, std::shared_ptr<const PreparedRun> prepared)
{
    if (m_shutDown)
        return;
    if (!job.isEnabled || !destination.isEnabled) {
        setIssue(CoordinatorIssue::turnedOff(job.name));
        return;
    }
    const RunKey key { job.id, destination.id };
    const auto existing = m_runs.find(key);
    // A run of this key waiting for its retry goes on now: one run, one transfer at a time per key. Its
    // folder is known since its start. A started run at any other step, or a queued one, goes on as it is.
    if (existing != m_runs.end() && existing->started) {
        if (!existing->started->waitsToRetry())
            return;
        const std::optional<RunAdmission::Writer> other
            = m_admission.liveWriter(m_admission.folderOf(key).value_or(QString()), key);
        if (RunAdmission::refuses(trigger, other)) {
            setIssue(CoordinatorIssue::busy(other->jobName, other->destinationPath));
            return;
        }
        existing->started->goOn(confirmedMirror, std::move(prepared));
        return;
    }
    if (existing != m_runs.end() && isLive(existing->entry.progress.phase))
        return;

    // A drive's or share's folder is learnt on a worker: the run waits in the queue meanwhile, holding
    // nothing, and is admitted or refused once it is known (admitResolved()).
    const std::optional<QString> folder = folderKeyWithoutDisk(destination);
    const std::optional<RunAdmission::Writer> other
        = folder ? m_admission.liveWriter(*folder, key) : std::nullopt;
    if (RunAdmission::refuses(trigger, other)) {
        setIssue(CoordinatorIssue::busy(other->jobName, other->destinationPath));
        return;
    }
    QueuedRun item { job, destination, trigger, confirmedMirror, std::move(prepared),
        destination.lastResult };
    putEntry(item, RunPhase::queued,
        folder ? RunAdmission::queuedText(other) : QStringLiteral("Looking for the destination"));
    m_admission.append(item, folder);
    m_store.updateDestination(
        job.id, destination.id, [](BackupDestination& d) { d.lastResult = RunResult::running; });
    if (!folder)
        resolveFolder(key, destination);
    pump();
}

void BackupCoordinator::resolveFolder(const RunKey& key, const BackupDestination& destination)
{
    const quint64 admission = m_runs.value(key).admission;
    // Behind any other call on the same share, without a worker of its own: the run waits for it anyway.
    QFuture<VolumeAnswer<QString>> resolving = m_lane.run(
        { destination.path }, this, [destination] { return folderKey(destination); },
        VolumeLane::WhenSilent::wait);
    // A drive answers at once: a share the lane finds not answering is said to be, so the run does not look
    // for it in silence for ever. Asked until the folder is known.
    const std::shared_ptr<VolumeLane::Question> asked = m_lane.ask({ destination.path },
        [self = QPointer<BackupCoordinator>(this), key, admission](const QStringList& silent) {
            if (!self || silent.isEmpty())
                return;
            const auto it = self->m_runs.constFind(key);
            if (it != self->m_runs.cend() && it->admission == admission
                && it->entry.progress.phase == RunPhase::queued)
                self->setProgress(
                    key, RunPhase::queued, RunWatch::notAnsweringText(RunWatch::Side::destination));
        });
    whenFinished(
        resolving, this, [this, key, admission, asked](const QFuture<VolumeAnswer<QString>>& resolved) {
            // Refused only once the quit has begun.
            if (const VolumeAnswer<QString>& folder = resolved.result())
                admitResolved(key, admission, *folder);
        });
}

void BackupCoordinator::admitResolved(const RunKey& key, quint64 admission, const QString& folder)
{
    // Cancelled, or dropped at quit, while its folder was looked for.
    const auto it = m_runs.constFind(key);
    if (it == m_runs.cend() || it->admission != admission || it->entry.progress.phase != RunPhase::queued)
        return;
    const QList<QueuedRun>& queued = m_admission.queued();
    const auto run = std::find_if(queued.cbegin(), queued.cend(), [&key](const QueuedRun& item) {
        return item.job.id == key.jobID && item.destination.id == key.destinationID;
    });
    if (run == queued.cend())
        return;
    const std::optional<RunAdmission::Writer> other = m_admission.liveWriter(folder, key);
    if (RunAdmission::refuses(run->trigger, other)) {
        const CoordinatorIssue busy = CoordinatorIssue::busy(other->jobName, other->destinationPath);
        cancel(key.jobID, key.destinationID);
        setIssue(busy);
        return;
    }
    m_admission.settle(key, folder);
    setProgress(key, RunPhase::queued, RunAdmission::queuedText(other));
    pump();
}

QCoro::Task<std::expected<MirrorCheck, CoordinatorIssue>> BackupCoordinator::previewMirror(
    BackupJob job, BackupDestination destination)
{
    // The road lives in this task, with a ticket of its own: no run is under way.
    const auto ticket = std::make_shared<RunTicket>();
    m_previews.removeIf([](const std::weak_ptr<RunTicket>& preview) { return preview.expired(); });
    m_previews.append(ticket);
    const std::shared_ptr<TransferRoad> road = TransferRoad::make(
        std::move(job), std::move(destination), ticket, m_drive, m_inUse, m_clock, m_lane);
    auto previewing = road->previewMirror(settings());
    std::expected<MirrorCheck, PreflightFailure> checked = co_await previewing;
    if (!checked)
        co_return std::unexpected(CoordinatorIssue::from(checked.error()));
    co_return std::move(*checked);
}

void BackupCoordinator::holdStartsUntil(QFuture<void> ready)
{
    ++m_startHolds;
    whenFinished(ready, this, [this](const QFuture<void>&) {
        --m_startHolds;
        pump();
    });
}

void BackupCoordinator::pump()
{
    if (m_shutDown || m_startHolds > 0)
        return;
    resumeRetriesWaitingForFolders();
    while (std::optional<QueuedRun> item = m_admission.takeStartable(settings().maxConcurrentJobs))
        begin(std::move(*item));
}

// A retry held back by another run's writing goes on as soon as that folder is free, before any queued
// run can take the folder: admission holds the folder for it already, and the run shows its next attempt
// as it goes on.
void BackupCoordinator::resumeRetriesWaitingForFolders()
{
    const QList<RunKey> freed = m_admission.freedRetries();
    for (const RunKey& key : freed) {
        if (const std::shared_ptr<CoordinatedRun> run = startedRun(key))
            run->wake();
    }
}

void BackupCoordinator::putEntry(const QueuedRun& item, RunPhase phase, const QString& message)
{
    const RunKey key { item.job.id, item.destination.id };
    RunProgress progress;
    progress.phase = phase;
    progress.startedAt = m_clock.now();
    progress.message = message;
    const bool added = !m_runs.contains(key);
    Run& run = m_runs[key];
    if (run.removal)
        run.removal->cancel();
    run = Run {};
    run.entry = ActiveRun { key, item.job.name, item.destination.name, item.job.source.path,
        item.destination.displayPath(), progress };
    run.admission = ++m_admissions;
    if (added)
        Q_EMIT runAdded(key);
    else
        Q_EMIT runChanged(key);
}

void BackupCoordinator::removeEntry(const RunKey& key)
{
    if (m_runs.remove(key))
        Q_EMIT runRemoved(key);
}

void BackupCoordinator::setProgress(const RunKey& key, RunPhase phase, std::optional<QString> message)
{
    const auto it = m_runs.find(key);
    if (it == m_runs.end() || it->started)
        return;
    it->entry.progress.phase = phase;
    it->entry.progress.message = std::move(message);
    Q_EMIT runChanged(key);
}

// A started run: its entry shows it preparing at once, and from here the run alone writes it as it goes on
// by itself.
void BackupCoordinator::begin(QueuedRun item)
{
    const RunKey key { item.job.id, item.destination.id };
    putEntry(item, RunPhase::preparing, QStringLiteral("Checking folders"));
    const std::shared_ptr<CoordinatedRun> run = CoordinatedRun::make(std::move(item), m_runs[key].entry,
        CoordinatedRun::Services {
            *this, m_history, m_clock, m_lane, m_drive, m_inUse, m_writer, m_sightings });
    m_runs[key].started = run;
    run->start();
}

void BackupCoordinator::entryChanged(const RunKey& key)
{
    Q_EMIT runChanged(key);
}

void BackupCoordinator::freeFolder(const RunKey& key)
{
    m_admission.release(key);
}

QCoro::Task<> BackupCoordinator::waitForFolder(
    RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(QString)> waiting)
{
    return m_admission.waitForFolder(key, std::move(ticket),
        [waiting](const RunAdmission::Writer& other) { waiting(RunAdmission::writingElsewhereText(other)); });
}

const AppSettings& BackupCoordinator::settings() const
{
    return m_store.config().settings;
}

void BackupCoordinator::pauseAll()
{
    const QList<RunKey> keys = m_runs.keys();
    for (const RunKey& key : keys)
        pause(key.jobID, key.destinationID);
}

void BackupCoordinator::togglePause(const QUuid& jobID, const QUuid& destinationID)
{
    const std::shared_ptr<CoordinatedRun> run = startedRun(RunKey { jobID, destinationID });
    if (run && run->isPaused())
        run->resume();
    else if (run)
        run->pause();
}

void BackupCoordinator::pause(const QUuid& jobID, const QUuid& destinationID)
{
    if (const std::shared_ptr<CoordinatedRun> run = startedRun(RunKey { jobID, destinationID }))
        run->pause();
}

void BackupCoordinator::resume(const QUuid& jobID, const QUuid& destinationID)
{
    if (const std::shared_ptr<CoordinatedRun> run = startedRun(RunKey { jobID, destinationID }))
        run->resume();
}

void BackupCoordinator::cancel(const QUuid& jobID, const QUuid& destinationID)
{
    const RunKey key { jobID, destinationID };
    const auto it = m_runs.find(key);
    if (it == m_runs.end())
        return;
    if (!it->started && it->entry.progress.phase == RunPhase::queued) {
        const std::optional<QueuedRun> removed = m_admission.remove(key);
        const std::optional<RunResult> previous = removed ? removed->previousResult : std::nullopt;
        removeEntry(key);
        m_store.updateDestination(
            jobID, destinationID, [previous](BackupDestination& d) { d.lastResult = previous; });
        return;
    }
    // Only a started run has something to stop; the entry of a run that already ended stays as it is.
    if (const std::shared_ptr<CoordinatedRun> run = it->started)
        run->cancel();
}

QCoro::Task<> BackupCoordinator::shutdown()
{
    const QPointer<BackupCoordinator> self(this);
    if (!m_shutDown) {
        // Queued runs are dropped first, so no ending below can start one.
        const QList<QueuedRun> queued = m_admission.queued();
        for (const QueuedRun& run : queued)
            cancel(run.job.id, run.destination.id);
        m_shutDown = true;
        for (const RunKey& key : m_runs.keys()) {
            if (m_runs.value(key).started)
                cancel(key.jobID, key.destinationID);
        }
        m_restores->shutDown();
        m_restores->cancelRestore();
    }
    if (anythingRunning()) {
        Sleep bound(m_clock, transferStopBound);
        m_shutdownWaits.append(&bound);
        auto waiting = bound.wait();
        co_await waiting;
        if (!self)
            co_return;
        m_shutdownWaits.removeAll(&bound);
    }
    // What has not ended within the bound (a run held by a destination that does not answer) stops where
    // it stands, and its row says cancelled, as the quit question told the person.
    for (Run& run : m_runs) {
        if (run.started)
            run.started->quit();
    }
}

bool BackupCoordinator::anythingRunning() const
{
    return m_restores->isRunning()
        || std::any_of(m_runs.cbegin(), m_runs.cend(), [](const Run& run) { return bool(run.started); });
}

void BackupCoordinator::noteEnded()
{
    if (m_shutdownWaits.isEmpty() || anythingRunning())
        return;
    // A copy: each wake resumes its shutdown, which takes its wait off the list.
    const QList<QPointer<Sleep>> waits = m_shutdownWaits;
    for (const auto& wait : waits) {
        if (wait)
            wait->wake();
    }
}

} // namespace mv

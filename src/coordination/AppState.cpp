#include "coordination/AppState.h"

#include "coordination/WakeResponse.h"
#include "engine/rsync/RunningTransfers.h"
#include "model/ConfigurationStore.h"
#include "model/DemoSeeder.h"
#include "model/EffectiveValues.h"
#include "model/Format.h"
#include "model/LogMaintenance.h"
#include "model/ValueBounds.h"
#include "platform/WhenFinished.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

const QString historyFileName = QStringLiteral("history.sqlite");
const QString googleResumeFileName = QStringLiteral("google-resume.json");

} // namespace

AppState::AppState(ConfigurationStore& store, const AppEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(environment.clock)
    , m_fileManager(environment.fileManager)
    , m_history(std::make_unique<HistoryRepository>(
          QDir(store.supportFolder()).filePath(historyFileName), environment.clock))
    , m_notifications(environment.sessionBus)
    , m_googleCredentials(environment.secrets)
    , m_googleAuth(store, m_googleCredentials, m_network, environment.urlOpener, environment.googleEndpoints,
          environment.clock, environment.log)
    , m_driveConnection { &m_network, environment.googleEndpoints.driveApiBase, {},
        environment.googleEndpoints.uploadBase }
    , m_log(environment.log)
    , m_googleResume(
          QDir(store.supportFolder()).filePath(googleResumeFileName), environment.clock, environment.log)
    , m_coordinator(store, *m_history, m_notifications, driveServices(), environment.clock,
          VolumeLane::shared(), environment.writer)
    , m_monitor(store, environment.clock)
    , m_scheduler(store, environment.clock)
    , m_wakeWatcher(environment.systemBus, environment.clock)
{
    if (environment.demo)
        environment.demo->seedHistoryIfNeeded(*m_history);

    // What the store found at load is told first; every failed save after it is told as well.
    if (const std::optional<QString> loadError = m_store.loadError())
        QMetaObject::invokeMethod(
            this, [this, message = *loadError] { Q_EMIT problemFound(message); }, Qt::QueuedConnection);
    connect(&m_store, &ConfigurationStore::loadErrorChanged, this, [this] {
        if (m_store.loadError())
            Q_EMIT problemFound(*m_store.loadError());
    });
    // Told on the main thread once the file's check ended, and after every write that failed.
    connect(m_history.get(), &HistoryRepository::storageWarningChanged, this, [this] {
        if (const QString warning = m_history->storageWarning(); !warning.isEmpty())
            Q_EMIT problemFound(warning);
    });

    installCallbacks();
    respondToWake(m_wakeWatcher, m_scheduler, m_monitor, m_clock);
    applyMaintenance();
}

AppState::~AppState()
{
    // Only when finishBackgroundWork() was not awaited (tests): the pruning reads the clock, which may go
    // right after this object.
    m_maintenance.waitForFinished();
}

QCoro::Task<> AppState::finishBackgroundWork()
{
    const QPointer<AppState> self(this);
    QFuture<void> stopping = m_leftoverStop;
    co_await stopping;
    if (!self)
        co_return;
    QFuture<void> pruning = m_maintenance;
    co_await pruning;
    if (!self)
        co_return;
    QFuture<void> draining = m_history->drain();
    co_await draining;
}

QCoro::Task<bool> AppState::saveAndShutDown()
{
    QPointer<AppState> alive(this);
    // A copy of the implicitly shared jobs, not a deep one.
    const AppConfiguration saved = m_store.config();
    bool written = m_store.saveChanges();
    QCoro::Task<> shutdown = m_coordinator.shutdown();
    co_await shutdown;
    // The runs' endings wrote their destinations' results after that save; a debounced save would be lost
    // with the process. Writing an unchanged document again would only hold the ending of a large one.
    if (!alive)
        co_return false;
    if (!written || m_store.config() != saved)
        written = m_store.saveChanges();
    // The endings' history rows, the launch's pruning and its stopping of leftovers end here, while the
    // event loop still turns, and not in the destructors after it.
    QCoro::Task<> finishing = finishBackgroundWork();
    co_await finishing;
    co_return written;
}

void AppState::installCallbacks()
{
    // The services live inside this object, so a callback can never outlive it.
    connect(&m_coordinator, &BackupCoordinator::runFinished, this,
        [this](const RunKey& key) { m_scheduler.reschedule(key.jobID, key.destinationID, m_clock.now()); });

    m_scheduler.onRunDue = [this](const QUuid& jobID, const QUuid& destinationID, RunTrigger trigger) {
        const std::optional<BackupJob> job = m_store.job(jobID);
        if (!job)
            return;
        if (const BackupDestination* destination = job->destination(destinationID))
            m_coordinator.enqueue(*job, *destination, trigger, false);
    };
    m_scheduler.onMissed = [this](const BackupJob& job, const BackupDestination& destination,
                               const QDateTime& due) { recordMissed(job, destination, due); };

    m_monitor.onBecameAvailable = [this](const QUuid& jobID, const QUuid& destinationID) {
        const std::optional<BackupJob> job = m_store.job(jobID);
        if (!job || !job->isEnabled)
            return;
        const BackupDestination* destination = job->destination(destinationID);
        if (!destination || !destination->isEnabled
            || effectiveSchedule(*job, *destination).kind != ScheduleKind::onMount)
            return;
        m_coordinator.enqueue(*job, *destination, RunTrigger::onMount, false);
    };
    m_monitor.onWentOffline
        = [this](const BackupJob& job, const BackupDestination& destination, const QString& reason) {
              if (!m_store.config().settings.notifyOffline)
                  return;
              m_notifications.offline(job.name, destination.name, reason);
          };
}

// What a previous process left running is over: its transfers still writing are stopped and its
// destinations read interrupted, and the configuration is written at once so a second crash cannot bring
// "running" back. With nothing to repair the write waits for start(), after the tray icon is up. The history
// marks its own rows as it opens the file, off the main thread; asking it here would hold the launch until
// its whole-file check ends.
void AppState::applyMaintenance()
{
    // A leftover deaf to SIGTERM takes seconds to stop: on a worker, with every run held until it is gone,
    // so that no two writers share a folder. Its problems reach the banner before any run starts.
    QPointer<AppState> self(this);
    m_leftoverStop = WorkerPool::run([self, folder = m_store.supportFolder()] {
        const RunningTransfers::LeftoverStop stopped = RunningTransfers::stopLeftovers(folder);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, problems = stopped.problems] {
                if (!self)
                    return;
                for (const QString& problem : problems)
                    self->tellOnce(problem);
            },
            Qt::QueuedConnection);
    });
    m_coordinator.holdStartsUntil(m_leftoverStop);
    QList<RunKey> repaired;
    for (const BackupJob& job : m_store.config().jobs) {
        for (const BackupDestination& destination : job.destinations) {
            if (destination.lastResult == RunResult::running) {
                m_store.updateDestination(job.id, destination.id,
                    [](BackupDestination& changed) { changed.lastResult = RunResult::interrupted; });
                repaired.append({ job.id, destination.id });
            }
        }
    }
    if (repaired.isEmpty())
        return;
    m_store.saveNow();
    QCoro::Task<> started = takeEndingsFromHistory(std::move(repaired));
}

// A run can end in the history and not in config.json: its row reaches the history from the rows kept
// unwritten while the configuration could not be saved (a full disk until the quit), or the process ends
// between the two writes. The row is the truth; a destination that a run of this launch has taken meanwhile
// is left to it.
QCoro::Task<> AppState::takeEndingsFromHistory(QList<RunKey> keys)
{
    const QPointer<AppState> self(this);
    // A destination's last run is among its job's newest rows, unless hundreds of restores came after it.
    constexpr int rowsRead = 500;
    for (const RunKey& key : keys) {
        QFuture<std::vector<BackupRunRecord>> reading
            = m_history->fetchAsync(rowsRead, 0, {}, std::nullopt, key.jobID);
        const std::vector<BackupRunRecord> rows = co_await reading;
        if (!self)
            co_return;
        const auto last = std::ranges::find_if(rows, [&key](const BackupRunRecord& row) {
            return row.destinationID == key.destinationID && row.endedAt && row.trigger != RunTrigger::restore
                && row.result != RunResult::missed && row.result != RunResult::running;
        });
        const std::optional<BackupJob> job = m_store.job(key.jobID);
        const BackupDestination* destination = job ? job->destination(key.destinationID) : nullptr;
        if (last == rows.end() || !destination || destination->lastResult != RunResult::interrupted)
            continue;
        m_store.updateDestination(key.jobID, key.destinationID, [&row = *last](BackupDestination& changed) {
            // As the run's ending writes it.
            changed.lastAttempt = row.endedAt;
            if (row.result == RunResult::success)
                changed.lastSuccess = row.endedAt;
            changed.lastResult = row.result;
            changed.lastError = row.errorSummary;
        });
    }
}

void AppState::start()
{
    if (std::exchange(m_started, true))
        return;
    // The configuration as loaded, a first run's defaults included, is on disk before the scheduler starts.
    m_store.saveNow();
    m_notifications.prepare();
    // The history deletes by age on its own thread (the feed follows its removals), the logs are pruned on a
    // worker.
    const int days = int(std::clamp(m_store.config().settings.historyRetentionDays,
        ValueBounds::historyRetentionDays.minimum, ValueBounds::historyRetentionDays.maximum));
    m_history->deleteOlderThan(days);
    Clock* clock = &m_clock;
    m_maintenance = WorkerPool::run([clock, days, self = QPointer<AppState>(this)] {
        // One setting bounds both the run records and their log files.
        const std::expected<void, QString> pruned = LogMaintenance::prune(days, *clock);
        if (pruned)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, problem = pruned.error()] {
                if (self)
                    self->tellOnce(problem);
            },
            Qt::QueuedConnection);
    });
    m_scheduler.start();
    m_monitor.start();
}

void AppState::tellOnce(const QString& problem)
{
    // A support folder that is not the user's alone is refused by each of its users in the same words; the
    // store has said so as it loaded.
    if (m_store.loadError() != problem)
        Q_EMIT problemFound(problem);
}

GoogleDriveServices AppState::driveServices()
{
    return { m_googleAuth, m_googleCredentials, m_driveConnection, m_log, m_googleResume };
}

void AppState::recordMissed(const BackupJob& job, const BackupDestination& destination, const QDateTime& date)
{
    BackupRunRecord record = BackupRunRecord::of(job, destination, RunTrigger::schedule, date);
    record.endedAt = m_clock.now();
    record.result = RunResult::missed;
    record.errorSummary = QStringLiteral("The scheduled run at ") + Format::mediumDateTime(date)
        + QStringLiteral(" was missed while the computer was asleep or Marrowvale was not running.");
    m_history->begin(record);
    if (m_store.config().settings.notifyMissed)
        m_notifications.missed(job.name, destination.name, date);
}

} // namespace mv

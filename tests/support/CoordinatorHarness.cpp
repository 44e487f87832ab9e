#include "CoordinatorHarness.h"

#include "model/AppPaths.h"
#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <QUuid>

namespace mv::test {

// The computer ID is the first 32 hex digits of the name's SHA-256, so the same name always gives
// the same ID, while the instance is a fresh UUID on every call.
WriterIdentity computer(const QString& name)
{
    WriterIdentity identity = WriterIdentity::thisProcess();
    identity.computerName = name;
    identity.computerID = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    identity.instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return identity;
}

// Port 22 is filled in even for kinds that use no port, matching Place's default.
Place local(const QString& path)
{
    return { DestinationKind::local, path, {}, {}, 22, {} };
}

Place ssh(const QString& user, const QString& host, qint64 port, const QString& path)
{
    return { DestinationKind::ssh, path, host, user, port, {} };
}

Place drive(const QString& folder)
{
    return { DestinationKind::googleDrive, {}, {}, {}, 22, folder };
}

CoordinatorHarness::CoordinatorHarness(const QUrl& google, std::optional<WriterIdentity> writer)
    : endpoints(GoogleEndpoints::at(google))
    , coordinator(store, history, notifications,
          GoogleDriveServices { googleAuth, credentials, driveConnection, log, googleResume }, clock, lane,
          std::move(writer))
{
    // These counters fill only while the event loop runs, so tests wait on them with qWaitFor; a
    // restore raises only `recorded`.
    QObject::connect(&coordinator, &BackupCoordinator::runFinished, [this](const RunKey& key) {
        finished.append(key);
        ++recorded;
    });
    QObject::connect(&restores, &RestoreCoordinator::restoreRecorded, [this] { ++recorded; });
    settings([this](AppSettings& s) {
        s.rsyncPath = rsync.path();
        // With no retries, a failed run ends after its first attempt.
        s.retryAttempts = 0;
    });
    notifications.prepare();
}

void CoordinatorHarness::settings(const std::function<void(AppSettings&)>& change)
{
    AppConfiguration config = store.config();
    change(config.settings);
    store.setConfig(config);
}

BackupJob CoordinatorHarness::addJob(const QString& name, const Place& place, BackupMode mode)
{
    BackupJob job = BackupJob::create(clock.now());
    job.name = name;
    job.mode = mode;
    job.source.path = files.mkdir("sources/" + name);
    files.write("sources/" + name + "/a.txt", "alpha");
    files.write("sources/" + name + "/b.txt", "beta");
    BackupDestination destination = BackupDestination::create(clock.now());
    destination.name = name + " SSD";
    destination.kind = place.kind;
    destination.path = place.path;
    // Local paths are made absolute inside the test's folder; " ssd " with blanks becomes "
    // <folder>/ssd ", so the coordinator's trimming is exercised.
    if (place.kind == DestinationKind::local) {
        destination.path = files.filePath(place.path.trimmed());
        if (place.path != place.path.trimmed()) // blanks around the whole path, as a person may type it
            destination.path = "  " + destination.path + " ";
    }
    destination.host = place.host;
    destination.user = place.user;
    destination.port = place.port;
    destination.googleFolderName = place.driveFolder;
    job.destinations = { destination };
    store.addJob(job);
    return job;
}

RunKey CoordinatorHarness::enqueue(const BackupJob& job, bool confirmedMirror, RunTrigger trigger)
{
    std::shared_ptr<const PreparedRun> prepared;
    // The preview's prepared run is handed on so the confirmation covers what it showed; a failed
    // or empty preview only warns and enqueues with no prepared run.
    if (confirmedMirror) {
        const auto checked = waitForOutcome(coordinator.previewMirror(job, job.destinations.first()));
        if (checked.value && checked.value->has_value())
            prepared = (*checked.value)->prepared;
        else
            qWarning("the mirror preview to confirm failed");
    }
    coordinator.enqueue(job, job.destinations.first(), trigger, confirmedMirror, std::move(prepared));
    // A drive's folder is learnt on a worker; the run is admitted or refused once it is known.
    const RunKey admitted = key(job);
    // Waits while the message still reads "Looking for the destination"; a timeout only warns and
    // the key is returned anyway.
    if (!QTest::qWaitFor([&] { return message(admitted) != QStringLiteral("Looking for the destination"); },
            int(integrationTimeout.count())))
        qWarning("the run's folder was not learnt in time");
    return admitted;
}

BackupRunRecord CoordinatorHarness::rowAfterRelaunch()
{
    // Waits for queued history writes so the reopened file sees them; fetch(1, 0) gives the newest
    // row and needs at least one to exist.
    history.drain().waitForFinished();
    HistoryRepository relaunched(support.filePath("history.sqlite"), clock);
    return relaunched.fetch(1, 0).front();
}

QString CoordinatorHarness::phase(const RunKey& key) const
{
    const auto run = coordinator.run(key);
    return run ? toString(run->progress.phase) : QStringLiteral("none");
}

RunProgress CoordinatorHarness::progress(const RunKey& key) const
{
    const auto run = coordinator.run(key);
    return run ? run->progress : RunProgress {};
}

QString CoordinatorHarness::lastResult(const RunKey& key) const
{
    const auto result = destination(key).lastResult;
    return result ? toString(*result) : QStringLiteral("none");
}

QString CoordinatorHarness::message(const RunKey& key) const
{
    return progress(key).message.value_or(QString());
}

BackupDestination CoordinatorHarness::destination(const RunKey& key) const
{
    // Reads the store's current copy of the job, so values written after enqueueing, such as
    // lastResult, show; the job must still exist.
    return store.job(key.jobID)->destinations.first();
}

bool CoordinatorHarness::shutDown()
{
    bool done = false;
    // The coroutine starts at once, suspends on the shutdown task and sets done only when resumed,
    // which needs the event loop that qWaitFor spins.
    [](BackupCoordinator& coordinator, bool& done) -> QCoro::Task<> {
        auto stopping = coordinator.shutdown();
        co_await stopping;
        done = true;
    }(coordinator, done);
    return QTest::qWaitFor([&done] { return done; }, int(integrationTimeout.count()));
}

QStringList CoordinatorHarness::logs() const
{
    // File names only, sorted by name.
    return QDir(AppPaths::logsDirectory()).entryList(QDir::Files, QDir::Name);
}

} // namespace mv::test

/*
 * Completes the test harness for the state hub: build() makes the hub and its view models from the
 * harness's members, and context() makes the view objects lazily. addJob() and settings() write
 * through the configuration store, and rows() reads the hub's history.
 */
#include "support/state/AppStateHarness.h"

namespace mv::test {

void AppStateHarness::build()
{
    // Both bus arguments are the private bus connection. The store must already hold the jobs the
    // test wants.
    state.emplace(store,
        AppEnvironment { Clock::system(), bus.connection(), bus.connection(), secrets, browser, fileManager,
            log, endpoints });
    models.emplace(*state);
}

ViewContext& AppStateHarness::context()
{
    // A test that made the hub itself (with an environment of its own) gets the view models here.
    if (!models)
        models.emplace(*state);
    if (!views)
        views = std::make_unique<ViewObjects>(*models);
    return views->context();
}

BackupJob AppStateHarness::addJob(
    const QString& name, const QList<std::pair<QString, BackupMode>>& destinations)
{
    // The source folder is source/<name> and holds a.txt with "alpha"; each destination folder
    // under files is named after its entry.
    BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
    job.name = name;
    job.source.path = files.mkdir("source/" + name);
    files.write("source/" + name + "/a.txt", "alpha");
    for (const auto& [folder, mode] : destinations) {
        BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
        destination.name = folder;
        destination.path = files.mkdir(folder);
        destination.modeOverride = mode;
        job.destinations.append(destination);
    }
    store.addJob(job);
    return job;
}

std::vector<BackupRunRecord> AppStateHarness::rows()
{
    // Answers at most the first 100 history rows, from offset 0.
    return state->history().fetch(100, 0);
}

void AppStateHarness::settings(const std::function<void(AppSettings&)>& change)
{
    // A read-modify-write of the whole configuration, so a change keeps every other setting.
    AppConfiguration config = store.config();
    change(config.settings);
    store.setConfig(config);
}

} // namespace mv::test

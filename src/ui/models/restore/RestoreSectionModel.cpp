/*
 * Holds the restore section's browsing and restoring state and turns each choice into a folder
 * read made off the main thread. Choosing a job, destination or snapshot, opening a folder, or a
 * relist all lead to loadEntries. loadEntries bumps m_listingGeneration and queues
 * BackupFolderListing::browse on the VolumeLane. deliver or refuse then apply the answer only if
 * no later request has bumped the counter. Restoring runs beginRestore, then the checkAndStart
 * coroutine, then either RestoreProgressModel::perform at once or a ConflictPrompt that
 * answerConflict settles. An ended run of the chosen destination, or a restore that newly fails,
 * triggers relist, so the snapshot list follows the store.
 */
#include "ui/models/restore/RestoreSectionModel.h"

#include "model/ConfigurationStore.h"
#include "model/EffectiveValues.h"
#include "platform/VolumeLane.h"
#include "platform/WhenFinished.h"
#include "ui/models/restore/BackupBreadcrumb.h"
#include "ui/models/restore/RestoreProgressModel.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/ViewContext.h"

#include <QFuture>
#include <QPointer>

#include <algorithm>

// Every awaited task is made in a statement of its own and then awaited by name: GCC 12 mishandles
// temporaries inside a co_await expression.

namespace mv {

namespace {

// Only completed, failed and cancelled count as ended, so state changes of a run still under way
// never cause a relist.
bool hasEnded(RunPhase phase)
{
    return phase == RunPhase::completed || phase == RunPhase::failed || phase == RunPhase::cancelled;
}

} // namespace

RestoreSectionModel::RestoreSectionModel(ViewContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    // A run of the chosen destination may have pruned a snapshot; a restore that failed may have lost its
    // snapshot under it.
    connect(&m_context.runs, &ActiveRunsModel::runStateChanged, this, [this](const RunKey& key) {
        // The run is looked up again from its key; when run(key) gives none, nothing is relisted.
        const std::optional<ActiveRun> run = m_context.runs.run(key);
        if (run && key.jobID == m_jobID && key.destinationID == m_destinationID
            && hasEnded(run->progress.phase))
            relist();
    });
    connect(&m_context.restores, &RestoreProgressModel::changed, this, [this] {
        const std::optional<RestoreProgressState>& restore = m_context.restores.restore();
        // The previous answer is kept in m_restoreFailed, so only the step into failed relists.
        // Further changed() signals while the same restore stays failed do nothing, and a later
        // failure after a non-failed state relists again.
        const bool failed = restore && restore->progress.phase == RunPhase::failed;
        if (failed && !m_restoreFailed)
            relist();
        m_restoreFailed = failed;
    });
}

const QList<BackupJob>& RestoreSectionModel::jobs() const
{
    return m_context.configuration.config().jobs;
}

std::optional<BackupJob> RestoreSectionModel::job() const
{
    if (!m_jobID)
        return std::nullopt;
    // Looked up by id at each call. A job removed from the configuration makes this none and,
    // through it, makes destination() none and isVersioned() and isBrowsable() false.
    return m_context.configuration.job(*m_jobID);
}

std::optional<BackupDestination> RestoreSectionModel::destination() const
{
    const std::optional<BackupJob> chosen = job();
    if (!chosen || !m_destinationID)
        return std::nullopt;
    const BackupDestination* destination = chosen->destination(*m_destinationID);
    // Copied out, because the pointer points into the local `chosen`, which ends with this call.
    return destination ? std::optional(*destination) : std::nullopt;
}

bool RestoreSectionModel::isVersioned() const
{
    const std::optional<BackupJob> chosen = job();
    const std::optional<BackupDestination> chosenDestination = destination();
    // Versioned is decided by effectiveMode from the job and the destination together, not from
    // the destination alone.
    return chosen && chosenDestination && effectiveMode(*chosen, *chosenDestination) == BackupMode::versioned;
}

bool RestoreSectionModel::isBrowsable() const
{
    const std::optional<BackupDestination> chosen = destination();
    // Only the local and network kinds are browsable; googleDrive and ssh are not, matching the
    // reasons RestoreTexts::sectionLine gives.
    return chosen && (chosen->kind == DestinationKind::local || chosen->kind == DestinationKind::network);
}

void RestoreSectionModel::appear()
{
    // Later appearances return here, so they neither reset the choices nor relist.
    if (m_appeared)
        return;
    m_appeared = true;
    const QList<BackupJob>& jobs = m_context.configuration.config().jobs;
    // An empty configuration leaves both ids none, and selectRoot then clears the listing because
    // isBrowsable() is false.
    m_jobID = jobs.isEmpty() ? std::nullopt : std::optional(jobs.first().id);
    const std::optional<BackupJob> chosen = job();
    m_destinationID = chosen && !chosen->destinations.isEmpty()
        ? std::optional(chosen->destinations.first().id)
        : std::nullopt;
    selectRoot();
}

void RestoreSectionModel::chooseJob(const std::optional<QUuid>& jobID)
{
    // Choosing the job already chosen keeps its destination and listing. Any other choice resets
    // the destination to the new job's first one, or to none when the job has no destinations.
    if (jobID == m_jobID)
        return;
    m_jobID = jobID;
    const std::optional<BackupJob> chosen = job();
    m_destinationID = chosen && !chosen->destinations.isEmpty()
        ? std::optional(chosen->destinations.first().id)
        : std::nullopt;
    selectRoot();
}

void RestoreSectionModel::chooseDestination(const std::optional<QUuid>& destinationID)
{
    if (destinationID == m_destinationID)
        return;
    m_destinationID = destinationID;
    selectRoot();
}

void RestoreSectionModel::chooseSnapshot(const QString& path)
{
    // The root is set before opening, so the breadcrumb and openParent measure from the snapshot.
    // open ignores an empty path.
    m_rootPath = path;
    open(path);
}

void RestoreSectionModel::selectRoot()
{
    // Root, folder shown and snapshots are cleared before the read, so that deliver, seeing
    // `rooting`, takes the root from the listing. The selection is left as it is.
    m_rootPath.clear();
    m_currentPath.clear();
    m_snapshots.clear();
    m_snapshotNamesMayBeExchanged = false;
    // A destination that is not a folder on this computer is never listed here.
    if (!isBrowsable()) {
        clearListing();
        Q_EMIT changed();
        return;
    }
    // No folder asks browse for where the backup begins: the newest snapshot of a versioned
    // destination, else the destination folder.
    loadEntries(std::nullopt);
}

void RestoreSectionModel::relist()
{
    if (!isBrowsable())
        return;
    // An empty folder shown means no root has arrived yet, so the root is asked for again.
    loadEntries(m_currentPath.isEmpty() ? std::nullopt : std::optional(m_currentPath));
}

void RestoreSectionModel::open(const QString& folder)
{
    // An empty path is no folder. This also makes openRoot do nothing before a root is known.
    if (folder.isEmpty())
        return;
    m_currentPath = folder;
    loadEntries(folder);
}

void RestoreSectionModel::openRoot()
{
    open(m_rootPath);
}

void RestoreSectionModel::openComponent(qsizetype index)
{
    const QStringList components = BackupBreadcrumb::relativeComponents(m_rootPath, m_currentPath);
    // An index outside the components between the root and the folder shown does nothing.
    if (index < 0 || index >= components.size())
        return;
    open(BackupBreadcrumb::componentPath(m_rootPath, components, index));
}

void RestoreSectionModel::openParent()
{
    // When parentWithin gives no parent, the folder shown stays.
    if (const std::optional<QString> parent = BackupBreadcrumb::parentWithin(m_rootPath, m_currentPath))
        open(*parent);
}

void RestoreSectionModel::loadEntries(const std::optional<QString>& folder)
{
    // Each request takes a new generation, and deliver and refuse drop any answer whose generation
    // is no longer the newest. Example: open A (generation 5), then B (generation 6). If A's
    // answer arrives last, 5 != 6, so it is ignored.
    const quint64 generation = ++m_listingGeneration;
    // Loading shows at once, but the old entries stay on view until an answer replaces or clears
    // them.
    m_isLoading = true;
    m_truncated = false;
    Q_EMIT changed();

    const std::optional<BackupDestination> chosen = destination();
    const QString destinationPath = chosen ? chosen->path : QString();
    // A listing the person has moved on from before it started is never read.
    const auto wanted = [self = QPointer<RestoreSectionModel>(this), generation] {
        return self && generation == self->m_listingGeneration;
    };
    // The lane is keyed by destination and folder. The work lambda captures copies only, because
    // it runs on a worker, and isVersioned() is evaluated here, before the work is queued.
    QFuture<VolumeAnswer<BackupFolderListing>> listing
        = VolumeLane::shared().run({ destinationPath, folder.value_or(QString()) }, wanted,
            [destination = destinationPath, folder, versioned = isVersioned()] {
                return BackupFolderListing::browse(destination, folder, versioned);
            });
    whenFinished(listing, this,
        [this, generation, rooting = !folder](const QFuture<VolumeAnswer<BackupFolderListing>>& done) {
            const VolumeAnswer<BackupFolderListing>& answer = done.result();
            // The answer holds either the listing or the reason the volume did not answer. Each
            // goes to its own handler, and both handlers check the generation.
            if (answer)
                deliver(generation, rooting, *answer);
            else
                refuse(generation, answer.error());
        });
}

void RestoreSectionModel::deliver(quint64 generation, bool rooting, const BackupFolderListing& listing)
{
    // A listing overtaken by a newer request would show a folder the person has already left.
    if (generation != m_listingGeneration)
        return;
    // The snapshot browsed is gone: the browser moves to where the backup begins now.
    if (!rooting && m_snapshots.contains(m_rootPath) && !listing.snapshots.contains(m_rootPath)) {
        // This applies only when the root is one of the known snapshots. Example: browsing
        // snapshot S with snapshots {S, R}, a prune leaves {R}, so the browser reroots at the
        // backup's current start instead of listing a folder that is gone.
        selectRoot();
        return;
    }
    if (rooting) {
        // Only a rooting read sets the root and the folder shown. A read of a subfolder keeps the
        // path open already set.
        m_rootPath = listing.folder;
        m_currentPath = listing.folder;
    }
    m_snapshots = listing.snapshots;
    m_snapshotNamesMayBeExchanged = listing.snapshotNamesMayBeExchanged;
    m_isLoading = false;
    m_truncated = listing.truncated;
    m_entries = listing.entries;
    Q_EMIT entriesChanged();
    Q_EMIT changed();
}

void RestoreSectionModel::refuse(quint64 generation, const VolumeNotAnswering& refusal)
{
    if (generation != m_listingGeneration)
        return;
    // The entries empty and the error takes the refusal's sentence; the root, folder shown and
    // snapshots stay as they were.
    m_isLoading = false;
    m_truncated = false;
    m_entries.clear();
    m_errorMessage = refusal.sentence();
    Q_EMIT entriesChanged();
    Q_EMIT changed();
    Q_EMIT errorMessageChanged();
}

void RestoreSectionModel::clearListing()
{
    // Bumping the generation discards any listing still in flight, so a read for the previous
    // destination cannot refill the emptied list.
    ++m_listingGeneration;
    m_isLoading = false;
    m_truncated = false;
    m_entries.clear();
    Q_EMIT entriesChanged();
}

void RestoreSectionModel::setSelected(const QString& path, bool selected)
{
    // Nothing changes and no signal fires when the path is already in the requested state.
    if (selected == m_selected.contains(path))
        return;
    if (selected)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    Q_EMIT selectionChanged();
}

void RestoreSectionModel::toggle(const QString& path)
{
    setSelected(path, !m_selected.contains(path));
}

void RestoreSectionModel::clearSelection()
{
    m_selected.clear();
    Q_EMIT selectionChanged();
}

void RestoreSectionModel::selectAllHere()
{
    // Replaces the selection rather than adding to it, so items chosen in other folders are
    // dropped.
    m_selected.clear();
    for (const RestoreEntry& entry : std::as_const(m_entries))
        m_selected.insert(entry.path);
    Q_EMIT selectionChanged();
}

void RestoreSectionModel::restoreAll()
{
    // Without a backup root there is nothing to restore, and an empty path is no item.
    if (m_rootPath.isEmpty())
        return;
    // The root path itself stands for the whole backup as one item.
    m_selected = { m_rootPath };
    Q_EMIT selectionChanged();
    beginRestore();
}

void RestoreSectionModel::setLocation(RestoreLocation location)
{
    if (location == m_location)
        return;
    m_location = location;
    Q_EMIT changed();
}

void RestoreSectionModel::setCustomTarget(const QString& folder)
{
    m_customTarget = folder;
    Q_EMIT changed();
}

bool RestoreSectionModel::canRestore() const
{
    // m_scanning keeps "Restore…" disabled while a check is running, which prevents a second press
    // from starting another check.
    return isBrowsable() && !m_scanning && !m_selected.isEmpty();
}

std::optional<RestoreRequest> RestoreSectionModel::request() const
{
    const std::optional<BackupJob> chosen = job();
    const std::optional<BackupDestination> chosenDestination = destination();
    if (!chosen || !chosenDestination)
        return std::nullopt;
    RestoreRequest request;
    request.jobID = chosen->id;
    request.destinationID = chosenDestination->id;
    request.rootPath = m_rootPath;
    // Items are sorted because the set's order is unspecified. With nothing selected, the whole
    // root is restored, as with restoreAll.
    request.items = m_selected.values();
    std::sort(request.items.begin(), request.items.end());
    if (request.items.isEmpty())
        request.items = { m_rootPath };
    request.useOriginalLocations = m_location == RestoreLocation::original;
    // Original location writes back into the job's source folder; otherwise the items go into the
    // custom folder, which beginRestore requires to be set.
    request.targetBase = request.useOriginalLocations ? chosen->source.path : m_customTarget;
    // A request always starts without overwriting; only a replace answer in answerConflict turns
    // this on.
    request.overwriteExisting = false;
    request.jobName = chosen->name;
    request.sourcePath = chosen->source.path;
    // For a snapshot, the name is "Snapshot " followed by its label, which has " (by name only)"
    // appended when names may have been exchanged.
    request.destinationName = isVersioned()
        ? QStringLiteral("Snapshot ") + RestoreTexts::snapshotLabel(m_rootPath, m_snapshotNamesMayBeExchanged)
        : chosenDestination->name;
    return request;
}

void RestoreSectionModel::beginRestore()
{
    const std::optional<RestoreRequest> asked = request();
    // Without a job, a destination, or a browsable destination, nothing starts and no error is
    // shown.
    if (!asked || !isBrowsable())
        return;
    if (m_location == RestoreLocation::custom && m_customTarget.isEmpty()) {
        m_errorMessage = QStringLiteral("Choose a folder for the restored items.");
        Q_EMIT errorMessageChanged();
        return;
    }
    // Scanning is cleared only when the check answers, so canRestore stays false until then.
    setScanning(true);
    // The check goes on by itself; it answers on the main thread.
    QCoro::Task<> started = checkAndStart(*asked);
}

QCoro::Task<> RestoreSectionModel::checkAndStart(RestoreRequest request)
{
    // The coroutine may resume after the model is gone; `self` is null then and the rest is
    // skipped.
    const QPointer<RestoreSectionModel> self(this);
    RestoreProgressModel& restores = m_context.restores;
    auto checking = restores.requiredConfirmation(request);
    const RestoreCheck check = co_await checking;
    if (!self)
        co_return;
    setScanning(false);
    // A check that asks nothing starts the restore at once, still without overwriting.
    if (!check.asks()) {
        m_context.restores.perform(request);
        co_return;
    }
    // Any earlier prompt still unanswered is replaced by this one.
    m_conflictPrompt = ConflictPrompt { QUuid::createUuid(), request, check };
    Q_EMIT conflictPromptChanged();
}

void RestoreSectionModel::answerConflict(ConflictAnswer answer)
{
    if (!m_conflictPrompt)
        return;
    // The request is copied out before reset, which destroys the prompt it lives in.
    RestoreRequest request = m_conflictPrompt->request;
    m_conflictPrompt.reset();
    Q_EMIT conflictPromptChanged();
    if (answer == ConflictAnswer::cancel)
        return;
    // keepExisting starts the same restore with overwriting off; replace turns it on.
    request.overwriteExisting = answer == ConflictAnswer::replace;
    m_context.restores.perform(request);
}

void RestoreSectionModel::dismissError()
{
    // Dismissing when no error is shown emits nothing.
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    Q_EMIT errorMessageChanged();
}

void RestoreSectionModel::setScanning(bool scanning)
{
    m_scanning = scanning;
    Q_EMIT scanningChanged();
}

} // namespace mv

/*
 * Backs the job sheet: every edit lands in m_draft and emits changed(), and only save() writes a
 * job into the configuration. Picking a source starts a coroutine that resolves it on VolumeLane
 * and then measures its size, while a pick counter drops answers for older picks. Destinations are
 * edited in a separate editor opened by setting m_destinationEditor, whose outcome comes back
 * through destinationSaved() or destinationCancelled(). save() copies the draft, runs JobSave's
 * checks and completion on VolumeLane, then adds or replaces the job; m_saving and
 * m_resolvingSource keep it from running twice or on an unresolved source.
 */
#include "ui/models/editors/JobEditorModel.h"

#include "model/ConfigurationStore.h"
#include "model/PathValidation.h"
#include "model/VolumeInspector.h"
#include "platform/Bookmark.h"
#include "platform/Clock.h"
#include "platform/VolumeLane.h"
#include "ui/models/editors/JobSave.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>

#include <expected>
#include <utility>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// Spaces, tabs and other space characters, but not line breaks.
bool isBlank(QChar character)
{
    // Separator_Space covers ordinary, non-breaking and other Unicode spaces; line breaks are not
    // in it.
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// The mirror confirmation starts given when the job is already mirror, so editing one does not ask
// again.
JobEditorModel::JobEditorModel(
    JobEditorContext context, SourceSizeMeasurement::Measure measure, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_draft(m_context.job)
    , m_size(std::move(measure))
    , m_mirrorAcknowledged(m_context.job.mode == BackupMode::mirror)
{
    // Size updates are forwarded as changed(), so views listen to one signal.
    connect(&m_size, &SourceSizeMeasurement::changed, this, &JobEditorModel::changed);
}

bool JobEditorModel::isValid() const
{
    // A name of only blanks fails, and so does any draft whose source is still being resolved.
    return !m_resolvingSource && !trimmedBlanks(m_draft.name).isEmpty() && !m_draft.source.path.isEmpty()
        && !m_draft.destinations.isEmpty() && (m_draft.mode != BackupMode::mirror || m_mirrorAcknowledged);
}

void JobEditorModel::edit(const std::function<void(BackupJob&)>& change)
{
    // Each change made through here emits changed() exactly once, whether or not the job actually
    // changed.
    change(m_draft);
    Q_EMIT changed();
}

void JobEditorModel::setName(const QString& name)
{
    // An unchanged name emits nothing.
    if (name != m_draft.name)
        edit([&name](BackupJob& job) { job.name = name; });
}

void JobEditorModel::setSource(const QString& path)
{
    // Shown as picked until it is resolved.
    m_draft.source
        = BackupSource { path, QFileInfo(QDir::cleanPath(path)).fileName(), std::nullopt, std::nullopt };
    m_errorMessage.reset();
    // Blocks isValid() and save() until this pick, or a newer one, is answered.
    m_resolvingSource = true;
    Q_EMIT changed();
    // The counter goes up before the call, so this resolution carries the newest pick number.
    QCoro::Task<> started = resolveSource(++m_sourcePicks, path);
}

QCoro::Task<> JobEditorModel::resolveSource(quint64 pick, QString path)
{
    // Lets the coroutine see whether the model was destroyed while it waited.
    const QPointer<JobEditorModel> self(this);
    // Resolving the path, its bookmark and its drive ask the source's disk, which may be a share that stops
    // answering: on a worker, one at a time on a share.
    QFuture<VolumeAnswer<BackupSource>> resolving = VolumeLane::shared().run({ path }, this, [path] {
        BackupSource source;
        source.path = PathValidation::normalize(path);
        source.displayName = QFileInfo(source.path).fileName();
        source.bookmark = Bookmark::create(source.path);
        // The volume identity is set only when VolumeInspector finds a volume.
        if (const std::optional<VolumeInfo> volume = VolumeInspector::volume(source.path))
            source.volumeIdentity = volume->identity;
        return source;
    });
    const VolumeAnswer<BackupSource> resolved = co_await resolving;
    // Only the folder picked last is kept.
    if (!self || pick != m_sourcePicks)
        co_return;
    m_resolvingSource = false;
    // On failure the draft keeps the source as set when picked, and the lane's sentence becomes
    // the error.
    if (!resolved) {
        // Shown as picked; Save asks the share again.
        m_errorMessage = resolved.error().sentence();
        Q_EMIT changed();
        co_return;
    }
    const BackupSource& source = *resolved;
    m_draft.source = source;
    // Only a job named "New Backup" or nothing takes the folder's name; a typed name stays.
    if (m_draft.name == QLatin1String("New Backup") || m_draft.name.isEmpty())
        m_draft.name = source.displayName;
    Q_EMIT changed();
    // Measures the normalized path, only after resolution succeeded.
    loadSourceSize();
}

void JobEditorModel::loadSourceSize()
{
    m_size.measure(m_draft.source.path);
}

void JobEditorModel::chooseMode(BackupMode mode)
{
    m_draft.mode = mode;
    // An incremental job switched to mirror needs confirming; switching back clears that need; a
    // job that started as mirror never needs it.
    m_mirrorAcknowledged = mode != BackupMode::mirror || m_context.job.mode == BackupMode::mirror;
    Q_EMIT changed();
}

void JobEditorModel::setMirrorAcknowledged(bool acknowledged)
{
    m_mirrorAcknowledged = acknowledged;
    Q_EMIT changed();
}

void JobEditorModel::setSchedule(const BackupSchedule& schedule)
{
    edit([&schedule](BackupJob& job) { job.schedule = schedule; });
}

void JobEditorModel::addDestination()
{
    const qsizetype count = m_draft.destinations.size();
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    // With no destinations it is "Backup Drive"; with one, "Destination 2". Nothing joins the
    // draft until destinationSaved().
    destination.name
        = count == 0 ? QStringLiteral("Backup Drive") : QStringLiteral("Destination %1").arg(count + 1);
    destination.kind = DestinationKind::local;
    destination.port = 22;
    destination.usesJobSchedule = true;
    // Starts from a copy of the job's current schedule.
    destination.schedule = m_draft.schedule;
    destination.retention = 5;
    destination.isEnabled = true;
    openDestinationEditor(destination, true);
}

void JobEditorModel::editDestination(const QUuid& id)
{
    if (const BackupDestination* destination = std::as_const(m_draft).destination(id))
        openDestinationEditor(*destination, false);
}

void JobEditorModel::openDestinationEditor(const BackupDestination& destination, bool isNew)
{
    // Each opening gets a fresh UUID, even when the same destination is reopened.
    m_destinationEditor = DestinationEditorContext { QUuid::createUuid(), destination, isNew };
    Q_EMIT destinationEditorChanged();
}

void JobEditorModel::closeDestinationEditor()
{
    m_destinationEditor.reset();
    Q_EMIT destinationEditorChanged();
}

void JobEditorModel::destinationSaved(const BackupDestination& destination)
{
    // Matched by id: an edited destination replaces its old entry, a new one is appended.
    if (BackupDestination* same = m_draft.destination(destination.id))
        *same = destination;
    else
        m_draft.destinations.append(destination);
    Q_EMIT changed();
    // changed() goes out before the editor closes.
    closeDestinationEditor();
}

void JobEditorModel::destinationCancelled()
{
    closeDestinationEditor();
}

void JobEditorModel::setDestinationEnabled(const QUuid& id, bool enabled)
{
    // An unknown id changes nothing and emits no signal.
    if (BackupDestination* destination = m_draft.destination(id)) {
        destination->isEnabled = enabled;
        Q_EMIT changed();
    }
}

void JobEditorModel::removeDestination(const QUuid& id)
{
    edit([&id](BackupJob& job) {
        // edit() emits changed() even when no destination had this id.
        job.destinations.removeIf(
            [&id](const BackupDestination& destination) { return destination.id == id; });
    });
}

void JobEditorModel::setExclusion(BuiltInExclusion exclusion, bool excluded)
{
    // Captures by value, as the flag and exclusion are only read inside edit().
    edit([=](BackupJob& job) {
        if (excluded)
            job.options.builtInExclusions.insert(exclusion);
        else
            job.options.builtInExclusions.erase(exclusion);
    });
}

void JobEditorModel::setCustomPattern(const QString& pattern)
{
    // Typing emits nothing; the draft changes only in addPattern().
    m_customPattern = pattern;
}

void JobEditorModel::addPattern()
{
    const QString pattern = m_customPattern.trimmed();
    // Duplicates are judged after trimming: "  *.log " matches an existing "*.log".
    if (pattern.isEmpty() || m_draft.options.customExclusions.contains(pattern))
        return;
    m_draft.options.customExclusions.append(pattern);
    m_customPattern.clear();
    Q_EMIT changed();
}

void JobEditorModel::removePattern(const QString& pattern)
{
    edit([&pattern](BackupJob& job) { job.options.customExclusions.removeAll(pattern); });
}

void JobEditorModel::setBandwidthLimit(qint64 kiloBytesPerSecond)
{
    edit([kiloBytesPerSecond](BackupJob& job) {
        job.options.bandwidthLimitKBps
            = kiloBytesPerSecond == 0 ? std::nullopt : std::optional<qint64>(kiloBytesPerSecond);
    });
}

void JobEditorModel::setOption(bool TransferOptions::*option, bool on)
{
    // The member pointer picks which TransferOptions flag is set.
    edit([option, on](BackupJob& job) { job.options.*option = on; });
}

QCoro::Task<bool> JobEditorModel::save(ViewContext& context)
{
    // One Save at a time: a second press while the first is checked would add the job twice. A source still
    // being resolved is not the one the person sees yet.
    if (m_resolvingSource || std::exchange(m_saving, true))
        co_return false;
    const QPointer<JobEditorModel> self(this);
    m_errorMessage.reset();
    // Checks a copy, so edits made while the worker runs do not change what is saved.
    BackupJob job = m_draft;
    job.name = job.name.trimmed();
    QList<BackupJob> otherJobs = context.configuration.config().jobs;
    // This job is removed from the list it is compared against, so it is not judged against
    // itself.
    otherJobs.removeIf([&job](const BackupJob& other) { return other.id == job.id; });
    // The checks and what Save fills in ask the source's and the destinations' disks: on a worker, one at a
    // time on a share, so a share that stops answering holds the sheet's Save, never the windows.
    const QStringList asked = JobSave::pathsAsked(job, otherJobs);
    QFuture<VolumeAnswer<std::expected<BackupJob, QString>>> checking = VolumeLane::shared().run(asked, this,
        [job, acknowledged = m_mirrorAcknowledged, otherJobs,
            now = context.clock.now()]() -> std::expected<BackupJob, QString> {
            if (std::optional<QString> problem = JobSave::firstProblem(job, acknowledged, otherJobs))
                return std::unexpected(std::move(*problem));
            return JobSave::committed(job, now, QTimeZone::systemTimeZone());
        });
    const VolumeAnswer<std::expected<BackupJob, QString>> answered = co_await checking;
    // A destroyed model is left untouched, including m_saving.
    if (!self)
        co_return false;
    m_saving = false;
    const std::expected<BackupJob, QString> checked
        = answered ? *answered : std::unexpected(answered.error().sentence());
    if (!checked) {
        m_errorMessage = checked.error();
        Q_EMIT changed();
        co_return false;
    }
    ConfigurationStore& store = context.configuration;
    if (m_context.isNew) {
        store.addJob(*checked);
        // Notification permission is asked only when a job is added, not when one is replaced.
        context.requests.requestNotificationAuthorization();
    } else {
        store.replaceJob(*checked);
    }
    Q_EMIT changed();
    co_return true;
}

} // namespace mv

#include "engine/plan/PreflightService.h"

#include "engine/place/ChosenFolder.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/SSHCommand.h"
#include "engine/place/SharedDestination.h"
#include "engine/plan/CaseCollisions.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/plan/RsyncSupport.h"
#include "engine/versions/VersionsFolder.h"
#include "model/DirectoryTools.h"
#include "model/EffectiveValues.h"
#include "model/Format.h"
#include "model/KeychainService.h"
#include "model/PathValidation.h"
#include "model/VolumeInspector.h"
#include "platform/Bookmark.h"
#include "platform/DescribedError.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::PreflightService {

namespace {

using CheckResult = std::expected<RunPlan, PreflightFailure>;

constexpr int ancestorTests = 12;
constexpr RsyncVersion minimumRsync { 3, 1, 0 };

std::unexpected<PreflightFailure> refuse(QString title, QString message, std::optional<QString> recovery,
    bool isTemporary, QString symbol, FailureCause cause = FailureCause::unknown)
{
    PreflightFailure failure(
        std::move(title), std::move(message), std::move(recovery), isTemporary, std::move(symbol));
    failure.cause = cause;
    return std::unexpected(std::move(failure));
}

// A check the lane did not start: its run no longer wanted it, or the program is ending.
std::unexpected<PreflightFailure> notStarted(const VolumeNotAnswering& refusal)
{
    return refuse(QStringLiteral("Not answering"), refusal.sentence(), QStringLiteral("Nothing was written."),
        true, QStringLiteral("network.slash"));
}

// Checks whose run stopped while they waited; nobody is shown why.
std::unexpected<PreflightFailure> stopped()
{
    return refuse(QStringLiteral("Stopped"), QStringLiteral("The backup stopped during its checks."),
        QStringLiteral("Nothing was written."), false, QStringLiteral("xmark.circle"));
}

// The bookmarked folder when the bookmark still finds it (its access then counts as started), else the
// stored path.
QString resolve(
    const std::optional<QByteArray>& bookmark, const QString& storedPath, QStringList& startedAccess)
{
    if (bookmark) {
        if (const std::optional<QString> path = Bookmark::resolve(*bookmark)) {
            startedAccess << *path;
            return *path;
        }
    }
    return storedPath;
}

std::expected<void, PreflightFailure> checkSource(
    const BackupJob& job, const BackupDestination& destination, const QString& sourcePath)
{
    if (const std::optional<PathValidationError> error = PathValidation::validateSource(sourcePath))
        return refuse(QStringLiteral("Source unavailable"), error->message, error->recovery, true,
            QStringLiteral("folder.badge.questionmark"));

    const QString expectedVolume = job.source.volumeIdentity.value_or(QString());
    if (!expectedVolume.isEmpty()) {
        const std::optional<VolumeInfo> volume = VolumeInspector::volume(sourcePath);
        if (volume && volume->identity != expectedVolume)
            return refuse(QStringLiteral("The source drive changed"),
                QStringLiteral("A different volume is mounted at %1.").arg(job.source.path),
                QStringLiteral("Reconnect the original drive. Nothing was read or written."), true,
                QStringLiteral("externaldrive.badge.exclamationmark"));
    }

    // An empty source is most often a drive that is away from its mount point or a sync gone wrong: a
    // mirror would delete the backup, and an empty snapshot would push the versions that hold the files out
    // of the retention. A snapshot of folders that hold no file would do the same, so a versioned source
    // needs a file somewhere in its tree. Runs leave out every item named like the partial folder, whatever
    // it is (PlanBuilder::partialFolderRule); a mirror's deletions are previewed and confirmed besides.
    const BackupMode mode = effectiveMode(job, destination);
    if (mode == BackupMode::incremental)
        return {};
    const QString source = PathValidation::normalize(sourcePath);
    const QStringList patterns
        = job.options.exclusionPatterns() + QStringList { QLatin1String(PartialFolder::folderName) };
    const bool holdsSomething = mode == BackupMode::versioned
        ? DirectoryTools::holdsIncludedFile(source, patterns)
        : DirectoryTools::containsIncludedItem(source, patterns);
    if (holdsSomething)
        return {};
    const QString check = QStringLiteral("Check that the source drive is mounted, then review the exclusion "
                                         "rules.");
    if (mode == BackupMode::mirror)
        return refuse(QStringLiteral("Mirror stopped: nothing would be copied"),
            QStringLiteral("The source has no items after exclusions. Mirror would delete every file at the "
                           "destination."),
            QStringLiteral("Nothing was changed. ") + check, false, QStringLiteral("shield.lefthalf.filled"));
    return refuse(QStringLiteral("Versioned backup stopped: nothing would be copied"),
        QStringLiteral(
            "The source has no items after exclusions. An empty snapshot would take the place of a "
            "version that holds your files."),
        QStringLiteral("Nothing was changed, and every version was kept. ") + check, false,
        QStringLiteral("shield.lefthalf.filled"));
}

std::expected<QString, PreflightFailure> checkRsync(const AppSettings& settings)
{
    const std::optional<QString> executable = PlanBuilder::resolveRsyncExecutable(settings);
    if (!executable)
        return refuse(QStringLiteral("rsync not found"),
            QStringLiteral("Marrowvale needs rsync 3 to run a backup."),
            QStringLiteral("Install it with your package manager, or choose an executable in "
                           "Settings → Advanced."),
            false, QStringLiteral("terminal"));
    const std::optional<RsyncVersion> version = RsyncSupport::detectCached(*executable);
    if (!version)
        return refuse(QStringLiteral("rsync did not respond"),
            *executable + QStringLiteral(" could not be started."),
            QStringLiteral("Choose a working rsync in Settings → Advanced."), false,
            QStringLiteral("terminal"));
    if (*version < minimumRsync)
        return refuse(QStringLiteral("This rsync is too old"),
            QStringLiteral("%1 reports version %2. Marrowvale needs rsync 3.1 or later for live progress.")
                .arg(*executable, version->description()),
            QStringLiteral("Install a current rsync with your package manager, or choose another "
                           "executable in Settings → Advanced."),
            false, QStringLiteral("terminal"));
    return *executable;
}

// The free bytes of the volume holding `existingPath`. A volume reports none when it has none left, which
// is the fullest case, not an unknown one; but one that reports no size at all (an unlimited tmpfs, some
// FUSE and network file systems) says nothing about its space.
std::optional<qint64> freeBytes(const VolumeInfo& volume, const QString& existingPath)
{
    if (volume.availableBytes)
        return std::max<qint64>(0, *volume.availableBytes);
    const std::optional<ChosenFolder::Space> space = ChosenFolder::space(existingPath);
    if (!space || space->totalBytes == 0)
        return std::nullopt;
    return 0;
}

std::expected<void, PreflightFailure> checkVolume(const BackupDestination& destination, const QString& path)
{
    const QString existing = nearestExistingAncestor(path).value_or(path);
    const std::optional<VolumeInfo> volume = VolumeInspector::volume(existing);
    if (!volume)
        return {};
    const QString expectedVolume = destination.volumeIdentity.value_or(QString());
    if (!expectedVolume.isEmpty() && expectedVolume != volume->identity)
        return refuse(QStringLiteral("A different volume is mounted"),
            QStringLiteral("%1 expects %2. The mounted volume is %3.")
                .arg(destination.name, destination.volumeName.value_or(QStringLiteral("the original volume")),
                    volume->name),
            QStringLiteral("Nothing was written. Reconnect the right drive or share."), true,
            QStringLiteral("externaldrive.badge.xmark"));
    if (volume->isReadOnly)
        return refuse(QStringLiteral("Destination is read only"),
            QStringLiteral("The volume at %1 is mounted read only.").arg(path), std::nullopt, true,
            QStringLiteral("lock.fill"), FailureCause::readOnly);
    const std::optional<qint64> available = freeBytes(*volume, existing);
    if (available && *available < minimumFreeBytes)
        return refuse(QStringLiteral("Destination is nearly full"),
            *available > 0 ? QStringLiteral("Only %1 is free at %2.").arg(Format::bytes(*available), path)
                           : QStringLiteral("No space is left at %1.").arg(path),
            QStringLiteral("Free some space or choose another destination. Nothing was written."), true,
            QStringLiteral("externaldrive.badge.exclamationmark"), FailureCause::destinationFull);
    return {};
}

PreflightFailure cannotRun(const PathValidationError& error)
{
    return PreflightFailure(QStringLiteral("This backup cannot run"), error.message, error.recovery);
}

// Whether what exists of `path` lies on the destination's own drive: the volume it was chosen on, or, when
// that is not known, a drive mounted where plugged-in drives are. Only then is a missing folder missing,
// rather than a drive away.
bool isOnItsDrive(const BackupDestination& destination, const QString& path)
{
    const std::optional<QString> existing = nearestExistingAncestor(path);
    if (!existing)
        return false;
    const QString expected = destination.volumeIdentity.value_or(QString());
    if (expected.isEmpty())
        return VolumeInspector::isExternal(*existing);
    const std::optional<VolumeInfo> volume = VolumeInspector::volume(*existing);
    return volume && volume->identity == expected;
}

// Creates a missing destination folder only inside a folder that exists, so a drive that is not mounted is
// never replaced by a local folder at its mount point.
std::expected<void, PreflightFailure> checkFolder(
    const BackupDestination& destination, const QString& sourcePath, const QString& path)
{
    // Refused here rather than by the plan, so no folder is made inside the source before the refusal.
    if (const std::optional<PathValidationError> error
        = PathValidation::validateLocalDestination(sourcePath, path))
        return std::unexpected(cannotRun(*error));
    if (ChosenFolder::exists(path))
        return {};
    const QString parent = QFileInfo(path).path();
    const bool parentThere = ChosenFolder::isFolder(parent);
    if (!parentThere && isOnItsDrive(destination, parent))
        return refuse(QStringLiteral("Destination folder is missing"),
            QStringLiteral("The folder %1 does not exist, although its drive is connected.").arg(parent),
            QStringLiteral(
                "Create it, or choose the destination folder again. Marrowvale did not create it."),
            false, QStringLiteral("folder.badge.questionmark"));
    if (!parentThere)
        return refuse(QStringLiteral("Destination offline"),
            QStringLiteral("%1 is not available at %2.").arg(destination.name, path),
            QStringLiteral("Reconnect the drive or share. Marrowvale did not create a replacement folder."),
            true, QStringLiteral("externaldrive.badge.xmark"));
    try {
        DirectoryTools::createDirectoryIfNeeded(path);
    } catch (const DescribedError& error) {
        return refuse(QStringLiteral("Destination cannot be created"), error.description(), std::nullopt,
            false, QStringLiteral("folder.badge.xmark"), failureCauseOfLine(error.description()));
    }
    return {};
}

// A destination folder where others may rename what this user keeps, and that is not hers, is refused before
// its mark is taken, so that nothing at all is written there (SharedDestination); a folder of versions by
// their own check, which refuses such a folder and more, in words of its own.
std::expected<void, PreflightFailure> checkSharing(BackupMode mode, const QString& path)
{
    std::optional<PathValidationError> refused;
    if (mode == BackupMode::versioned) {
        const std::optional<VersionsFolder> versions
            = VersionsFolder::open(path, VersionsFolder::Probe::anew);
        refused = versions ? versions->othersMayRename() : std::nullopt;
    } else {
        refused = SharedDestination::refusal(path);
    }
    if (refused)
        return std::unexpected(cannotRun(*refused));
    return {};
}

CheckResult buildPlan(const BackupJob& job, const BackupDestination& destination, const AppSettings& settings,
    const QDateTime& now, const QString& sourcePath, const std::optional<QString>& destinationPath,
    bool usesStoredPassphrase, const WriterIdentity& writer)
{
    try {
        return PlanBuilder::build(
            job, destination, settings, now, sourcePath, destinationPath, usesStoredPassphrase, writer);
    } catch (const PathValidationError& error) {
        return std::unexpected(cannotRun(error));
    } catch (const std::exception&) {
        return std::unexpected(cannotRun(PathValidationError(describeError(std::current_exception()))));
    }
}

// The folder the user chose: a versioned plan writes into a snapshot inside it.
QString destinationFolder(const RunPlan& plan)
{
    return plan.snapshotPath ? QFileInfo(*plan.snapshotPath).path() : plan.targetPath;
}

// Everything up to the plan: the blocking checks, on a worker thread. SSH destinations still need the
// server's answer afterwards.
CheckResult prepare(const BackupJob& job, const BackupDestination& destination, const AppSettings& settings,
    const QDateTime& now, const std::shared_ptr<LeaseMark>& lease, std::chrono::milliseconds seen)
{
    QStringList startedAccess;
    const QString sourcePath = resolve(job.source.bookmark, job.source.path, startedAccess);
    // Whatever stands at the stored path now (an empty mount point, another drive) would be mirrored, and
    // everything it lacks deleted at the destination.
    if (job.source.bookmark && startedAccess.isEmpty()
        && effectiveMode(job, destination) == BackupMode::mirror)
        return refuse(QStringLiteral("Source folder changed"),
            QStringLiteral("%1 is not the folder that was chosen for this backup: another folder or drive is "
                           "there now. Mirror would delete files at the destination, so nothing was changed.")
                .arg(job.source.path),
            QStringLiteral("Reconnect the drive, or choose the source folder again in the job editor."), true,
            QStringLiteral("folder.badge.questionmark"));
    if (std::expected<void, PreflightFailure> readable = checkSource(job, destination, sourcePath); !readable)
        return std::unexpected(std::move(readable.error()));
    const std::expected<QString, PreflightFailure> executable = checkRsync(settings);
    if (!executable)
        return std::unexpected(executable.error());

    std::optional<QString> destinationPath;
    if (destination.kind != DestinationKind::ssh) {
        destinationPath = resolve(destination.bookmark, destination.path, startedAccess);
        const QString path = PathValidation::normalize(*destinationPath);
        if (path.isEmpty())
            return refuse(QStringLiteral("Destination not set"),
                QStringLiteral("Choose a destination folder for %1.").arg(destination.name), std::nullopt,
                false, QStringLiteral("externaldrive"));
        // Checks that outlived their run (a source that hung past a cancel) touch nothing at the destination.
        std::expected<void, PreflightFailure> usable
            = lease ? lease->checkLive() : std::expected<void, PreflightFailure>();
        if (usable)
            usable = checkVolume(destination, path);
        if (usable)
            usable = checkFolder(destination, PathValidation::normalize(sourcePath), path);
        if (usable)
            usable = writeTest(path);
        if (usable)
            usable = checkSharing(effectiveMode(job, destination), path);
        if (usable && lease)
            usable = lease->take(path, effectiveMode(job, destination) == BackupMode::versioned, seen);
        if (!usable)
            return std::unexpected(std::move(usable.error()));
    }

    // The keyring is asked once for the attempt, here off the main thread; the plan's ssh options, its
    // askpass variables and the server checks all follow this answer.
    const bool usesStoredPassphrase
        = destination.kind == DestinationKind::ssh && KeychainService::passphrase(destination.id).has_value();
    CheckResult plan = buildPlan(job, destination, settings, now, sourcePath, destinationPath,
        usesStoredPassphrase, lease ? lease->writer() : WriterIdentity::thisProcess());
    if (!plan)
        return plan;
    if (destinationPath) {
        if (const std::optional<VolumeInfo> volume = VolumeInspector::volume(destinationFolder(*plan)))
            plan->destinationVolume = volume->identity;
        CaseCollisions::apply(*plan, destinationFolder(*plan));
    }
    // The plan's ssh asks the askpass program for a stored passphrase, which must find the keyring.
    if (usesStoredPassphrase)
        plan->environment.insert(SSHCommand::askpassEnvironment(destination.id));
    return plan;
}

std::expected<void, QString> destinationStillThere(const RunPlan& plan)
{
    const QString folder = destinationFolder(plan);
    const QString lead = QStringLiteral("%1 went away while it was being written, so this backup may be "
                                        "incomplete: ")
                             .arg(plan.destinationName);
    // A versioned run's snapshot is looked for inside the folder, never through a link put at its name.
    const FileDescriptor opened = FolderWalk::start(folder);
    const QString snapshot = plan.snapshotPath ? QFileInfo(*plan.snapshotPath).fileName() : QString();
    if (opened.get() < 0 || FolderWalk::below(opened.get(), snapshot).get() < 0)
        return std::unexpected(lead + QStringLiteral("%1 no longer exists.").arg(plan.targetPath));
    if (!plan.destinationVolume)
        return {};
    const std::optional<VolumeInfo> volume = VolumeInspector::volume(folder);
    if (!volume || volume->identity != *plan.destinationVolume)
        return std::unexpected(lead + QStringLiteral("another volume is mounted at %1 now.").arg(folder));
    return {};
}

} // namespace

QCoro::Task<std::expected<void, QString>> confirmDestination(RunPlan plan, VolumeLane& lane)
{
    if (plan.targetIsRemote)
        co_return {};
    QFuture<VolumeAnswer<std::expected<void, QString>>> confirming = lane.run(
        { plan.targetPath }, [plan] { return destinationStillThere(plan); }, VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<void, QString>> confirmed = co_await confirming;
    if (!confirmed)
        co_return std::unexpected(confirmed.error().sentence());
    co_return *confirmed;
}

std::optional<QString> nearestExistingAncestor(const QString& path)
{
    QString current = path;
    for (int tested = 0; tested < ancestorTests; ++tested) {
        if (ChosenFolder::exists(current))
            return current;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            return std::nullopt;
        current = parent;
    }
    return std::nullopt;
}

namespace {

// Writes the probe at `name` inside the opened folder and removes it; the name is never looked up again
// but through the folder. EEXIST when something stands there already.
int writeProbeAt(int folder, const QByteArray& name)
{
    const FileDescriptor file(::openat(
        folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return errno;
    const QByteArray probe = "probe";
    const bool written = ::write(file.get(), probe.constData(), probe.size()) == probe.size();
    const int error = written ? 0 : errno;
    ::unlinkat(folder, name.constData(), 0);
    return error;
}

// Whether the entry at `name` is a file an earlier test of this user left: only such a file is removed.
bool isOwnLeftover(int folder, const QByteArray& name)
{
    struct stat status { };
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

} // namespace

std::expected<void, PreflightFailure> writeTest(const QString& folder)
{
    const QString path = folder + u'/' + QLatin1String(writeTestFileName);
    // Written and removed at once: whether the folder takes a file is the question, not whether the disk
    // keeps it, so nothing waits for the data to reach the disk. A leftover of an earlier test of this
    // user's goes first; whatever else stands at the name (another user's file, a link) is left as it is,
    // and the probe takes a name of its own beside it.
    const FileDescriptor directory = FolderWalk::start(folder);
    int error = directory.get() < 0 ? errno : 0;
    if (!error) {
        const QByteArray name = QFile::encodeName(QLatin1String(writeTestFileName));
        error = writeProbeAt(directory.get(), name);
        if (error == EEXIST && isOwnLeftover(directory.get(), name)) {
            ::unlinkat(directory.get(), name.constData(), 0);
            error = writeProbeAt(directory.get(), name);
        }
        if (error == EEXIST)
            error = writeProbeAt(
                directory.get(), name + '-' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1());
    }
    if (!error)
        return {};
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    return refuse(QStringLiteral("Destination is not writable"),
        QStringLiteral("The file “%1” could not be written: %2.").arg(path, reason),
        QStringLiteral("Choose another folder, or change permissions for %1 in your file manager.")
            .arg(folder),
        false, QStringLiteral("lock"), failureCauseOfLine(reason));
}

QCoro::Task<std::expected<RunPlan, PreflightFailure>> check(BackupJob job, BackupDestination destination,
    AppSettings settings, QDateTime now, std::shared_ptr<FolderLease> lease, VolumeLane& lane,
    std::function<bool()> wanted)
{
    const std::shared_ptr<LeaseMark> mark = lease ? lease->mark() : nullptr;
    const std::chrono::milliseconds seen = lease ? lease->now() : std::chrono::milliseconds(0);
    if (!wanted)
        wanted = [] { return true; };
    // Behind any call on the source's or the destination's share: a share that hangs holds one worker,
    // however many runs wait on it.
    QFuture<VolumeAnswer<CheckResult>> preparing = lane.run(
        { job.source.path, destination.kind == DestinationKind::ssh ? QString() : destination.path }, wanted,
        [job, destination, settings, now, mark, seen] {
            return prepare(job, destination, settings, now, mark, seen);
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<CheckResult> answer = co_await preparing;
    if (!answer)
        co_return notStarted(answer.error());
    CheckResult prepared = *answer;
    if (!prepared || destination.kind != DestinationKind::ssh)
        co_return prepared;
    // Checks that outlived their run ask the server to make nothing.
    if (mark) {
        if (const std::expected<void, PreflightFailure> live = mark->checkLive(); !live)
            co_return std::unexpected(live.error());
    }

    QCoro::Task<SSHCommand::ProbeResult> probing
        = SSHCommand::probe(destination, SSHCommand::probeTimeout, prepared->usesStoredPassphrase);
    const SSHCommand::ProbeResult probe = co_await probing;
    // A cancel or a quit while the server was asked: it is asked to make nothing.
    if (!wanted())
        co_return stopped();
    if (probe.unreachable) {
        PreflightFailure failure(QStringLiteral("Cannot reach %1").arg(destination.name), probe.message,
            QStringLiteral("Check the network and that the server is running. Nothing was written."), true,
            QStringLiteral("network.slash"));
        failure.cause = failureCauseOfLine(probe.message);
        failure.worthRetrying = true;
        co_return std::unexpected(std::move(failure));
    }
    if (!probe.connected)
        co_return refuse(QStringLiteral("Cannot reach %1").arg(destination.name), probe.message,
            QStringLiteral("Check the host, the SSH key and that the host key is already in "
                           "known_hosts. Host key checking is never disabled."),
            true, QStringLiteral("network.slash"), failureCauseOfLine(probe.message));
    // A folder no run writes in directly: nothing is made there, its mark neither.
    if (probe.refusal)
        co_return std::unexpected(cannotRun(*probe.refusal));
    if (!probe.folderExists) {
        QCoro::Task<SSHCommand::FolderCreation> creating
            = SSHCommand::createFolder(destination, prepared->usesStoredPassphrase);
        const SSHCommand::FolderCreation creation = co_await creating;
        // "mkdir -p" also succeeds on a folder that exists but cannot be written: only a second probe tells.
        bool ready = false;
        if (creation.created) {
            QCoro::Task<SSHCommand::ProbeResult> reprobing
                = SSHCommand::probe(destination, SSHCommand::probeTimeout, prepared->usesStoredPassphrase);
            ready = (co_await reprobing).writable;
        }
        if (!ready)
            co_return refuse(QStringLiteral("Remote folder is not ready"),
                creation.created || creation.output.isEmpty()
                    ? QStringLiteral("The folder %1 is missing or not writable.").arg(destination.path)
                    : creation.output,
                QStringLiteral("Create the folder on the server, or choose one that exists."), false,
                QStringLiteral("folder.badge.questionmark"));
    }
    if (mark) {
        QFuture<VolumeAnswer<std::expected<void, PreflightFailure>>> taking = lane.run({}, wanted,
            [mark, destination, stored = prepared->usesStoredPassphrase,
                versioned = prepared->mode == BackupMode::versioned,
                seen] { return mark->take(destination, stored, versioned, seen); });
        const VolumeAnswer<std::expected<void, PreflightFailure>> taken = co_await taking;
        if (!taken)
            co_return notStarted(taken.error());
        if (!*taken)
            co_return std::unexpected(taken->error());
    }
    prepared->environment.insert(QString::fromLatin1(KeychainService::askpassDestinationVariable),
        KeychainService::account(destination.id));
    co_return prepared;
}

} // namespace mv::PreflightService

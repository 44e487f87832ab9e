#include "engine/restore/RestoreService.h"

#include "engine/place/PartialFolder.h"
#include "engine/place/VolumeProbe.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/plan/PreviewCollector.h"
#include "engine/rsync/RsyncItemFailure.h"
#include "engine/rsync/RsyncProcessController.h"
#include "engine/rsync/RsyncRunError.h"
#include "engine/rsync/RsyncVerdict.h"
#include "engine/run/LogPath.h"
#include "engine/run/RsyncOutputFormat.h"
#include "engine/run/RunPlan.h"
#include "model/AppSettings.h"
#include "model/OwnFiles.h"
#include "model/PathValidation.h"
#include "model/VolumeInspector.h"
#include "platform/VolumeLane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <system_error>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

namespace mv::RestoreService {
namespace {

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

QString withTrailingSlash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Canonical like PathValidation::normalize, except that a link in the last place is kept as itself:
// a link in the backup is restored as the link it is, under its own name, and a link at the target is
// replaced rather than written through.
QString normalizeKeepingName(const QString& path)
{
    const QFileInfo entry(QDir::cleanPath(path.trimmed()));
    const QString name = entry.fileName();
    if (name.isEmpty() || name == u"." || name == u".." || name == u"~")
        return PathValidation::normalize(path);
    return join(PathValidation::normalize(entry.path()), name);
}

// The kind of whatever is at `path` itself (S_IFDIR, S_IFLNK, ...; a link is not followed); none when
// nothing is there.
std::optional<mode_t> entryKind(const QString& path)
{
    struct stat status { };
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_mode & S_IFMT;
}

QString lastComponent(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}
QString parentFolder(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

// Whether `name`, as the dry run reported it relative to `folder`, would replace something
// already there. A folder reported over a folder only has its attributes set.
bool wouldReplace(const QString& folder, const QString& name)
{
    const bool reportedAsFolder = name.endsWith(u'/');
    const std::optional<mode_t> kind = entryKind(join(folder, reportedAsFolder ? name.chopped(1) : name));
    return kind && !(reportedAsFolder && *kind == S_IFDIR);
}

RunPlan dryRunPlan(const RestorePlan& plan, const RestoreItem& item, const RestoreCopy& copy)
{
    RunPlan dryRun;
    dryRun.jobID = QUuid::createUuid();
    dryRun.jobName = QStringLiteral("Restore preview");
    dryRun.destinationID = QUuid::createUuid();
    dryRun.destinationName = QStringLiteral("Preview");
    dryRun.sourcePath = item.sourcePath;
    dryRun.mode = BackupMode::incremental;
    dryRun.executable = plan.executable;
    dryRun.arguments
        = QStringList { QStringLiteral("--dry-run"), QStringLiteral("--itemize-changes") } + copy.arguments;
    dryRun.environment = plan.environment;
    dryRun.inheritedDescriptors = { copy.source.descriptor() };
    dryRun.targetPath = item.receivingFolder();
    dryRun.destinationKind = DestinationKind::local;
    dryRun.retention = 1;
    return dryRun;
}

// Why a dry run that ended with an error may have left names out, in the program's words: the first item
// rsync could not read or look at, else what its exit status says.
QString unfinishedCheck(const RsyncOutcome& outcome)
{
    const QList<RsyncItemFailure>& failures = outcome.findings.itemFailures;
    if (failures.isEmpty())
        return RsyncVerdict::of(outcome, RsyncVerdict::Purpose::restorePreview).status.text;
    const RsyncItemFailure& first = failures.first();
    const QString path = RsyncFailureLine::withoutTopDot(first.path);
    QString reason = first.reason;
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    switch (first.side) {
    case RsyncItemFailure::Side::read:
        return QStringLiteral("Marrowvale could not read “%1” in the backup: %2.").arg(path, reason);
    case RsyncItemFailure::Side::write:
        return QStringLiteral("Marrowvale could not look at “%1” in the restore location: %2.")
            .arg(path, reason);
    case RsyncItemFailure::Side::nameTooLong:
        break;
    }
    return QStringLiteral("The path “%1” is too long to restore.").arg(path);
}

// The folders of the item (as rsync's anchored patterns, "/docs/old/") whose place at the target holds a
// file or a link. Keeping existing items keeps those too: rsync, which keeps only existing files, would
// try to write the folder's contents into the file and fail. Only folders present on both sides are
// entered.
QStringList foldersKeptAsFiles(const RestoreItem& item)
{
    QStringList kept;
    const auto walk = [&kept](const auto& self, const QString& source, const QString& target,
                          const QString& pattern) -> void {
        const std::optional<mode_t> there = entryKind(target);
        if (!there)
            return;
        if (*there != S_IFDIR) {
            kept.append(pattern);
            return;
        }
        const QStringList names
            = QDir(source).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            self(self, join(source, name), join(target, name), pattern + name + u'/');
    };
    if (entryKind(item.sourcePath) != S_IFDIR)
        return kept;
    if (item.restoresContents) {
        walk(walk, item.sourcePath, item.targetPath, QStringLiteral("/"));
        kept.removeAll(QStringLiteral("/")); // the target itself is checked when the plan is made
    } else {
        walk(walk, item.sourcePath, item.targetPath, u'/' + lastComponent(item.sourcePath) + u'/');
    }
    return kept;
}

// What a copy of one item reads, found through the backup folder opened.
struct Selection {
    RestoreSource source;
    RestoreItem opened; // the item, its source reached through `source`
    ItemEntries entries; // less what the copy keeps at the target
    QList<KeptFolder> kept;
};

// Whether `name` is `folder` or lies below it.
bool isWithin(const QString& name, const QString& folder)
{
    return name == folder || name.startsWith(folder + u'/');
}

std::expected<Selection, QString> select(
    const RestoreItem& item, bool overwriteExisting, ItemEntries::Walk walk)
{
    std::expected<RestoreSource, QString> source
        = RestoreSource::open(item.backupFolder, item.backupIdentity);
    if (!source)
        return std::unexpected(source.error());
    Selection selected { std::move(*source), item, {}, {} };
    // From here on every look into the backup, and rsync, goes through the folder opened.
    const QString relative
        = item.restoresContents ? QString() : item.sourcePath.mid(item.backupFolder.size() + 1);
    selected.opened.sourcePath = selected.source.path() + relative;
    std::expected<ItemEntries, QString> entries
        = ItemEntries::of(selected.source.descriptor(), item.backupFolder, relative, walk);
    if (!entries)
        return std::unexpected(entries.error());
    selected.entries = std::move(*entries);
    // Where another user's entry stands, nothing is restored, so nothing of hers is kept in its place.
    const QList<OthersEntry>& others = selected.entries.others;
    selected.kept = keptFolders(selected.opened, overwriteExisting);
    selected.kept.removeIf([&others](const KeptFolder& folder) {
        return std::any_of(others.cbegin(), others.cend(),
            [&folder](const OthersEntry& entry) { return isWithin(folder.name, entry.name); });
    });
    // What the copy keeps at the target is never named to rsync, nor anything below it: a folder's rule
    // does not reach the names listed below it.
    QStringList keptNames;
    for (const KeptFolder& folder : std::as_const(selected.kept))
        keptNames.append(folder.name);
    if (!overwriteExisting) {
        for (const QString& pattern : foldersKeptAsFiles(selected.opened))
            keptNames.append(pattern.mid(1).chopped(1));
    }
    keptNames += OwnFiles::leftOut(QString(), item.receivingFolder());
    selected.entries.entries.removeIf([&keptNames](const ItemEntries::Entry& entry) {
        return std::any_of(keptNames.cbegin(), keptNames.cend(),
            [&entry](const QString& kept) { return isWithin(entry.name, kept); });
    });
    return selected;
}

} // namespace

std::expected<RestorePlan, PreflightFailure> makePlan(
    const RestoreRequest& request, const AppSettings& settings)
{
    if (request.items.isEmpty())
        return std::unexpected(PreflightFailure(
            QStringLiteral("Nothing selected"), QStringLiteral("Choose a file or folder from the backup.")));
    const std::optional<QString> executable = PlanBuilder::resolveRsyncExecutable(settings);
    if (!executable)
        return std::unexpected(PreflightFailure(QStringLiteral("rsync not found"),
            QStringLiteral("Marrowvale needs rsync to restore files."),
            QStringLiteral(
                "Install rsync with your package manager, or choose an executable in Settings → Advanced.")));
    const QString root = PathValidation::normalize(request.rootPath);
    if (root.isEmpty() || !QFileInfo::exists(root))
        return std::unexpected(PreflightFailure(QStringLiteral("The backup folder is unavailable"),
            request.rootPath + QStringLiteral(" is not mounted or was moved."),
            QStringLiteral("Reconnect the destination, then try again."), true,
            QStringLiteral("externaldrive.badge.xmark")));

    const std::expected<RestoreSource, QString> source = RestoreSource::open(root);
    if (!source)
        return std::unexpected(
            PreflightFailure(QStringLiteral("The backup folder cannot be restored from"), source.error()));

    RestorePlan plan { request, {}, *executable, PlanBuilder::childEnvironment() };
    // Where the mount decides the modes, the backup kept none: what it shows is the mount's (0777 on a share
    // mounted with dir_mode=0777), which would let anyone write in what is restored.
    const bool keepsPermissions
        = VolumeInspector::traits(root).permissions && VolumeProbe::looked(source->descriptor()).modesStick;
    const QString rootAsGiven = normalizeKeepingName(request.rootPath);
    for (const QString& selected : request.items) {
        QString sourcePath = normalizeKeepingName(selected);
        // The backup folder itself, also when the way to it ends in a link: it is restored, not the link.
        if (sourcePath == rootAsGiven)
            sourcePath = root;
        if (!isInside(sourcePath, root))
            return std::unexpected(PreflightFailure(QStringLiteral("Restore item is outside the backup"),
                selected + QStringLiteral(" is not inside ") + root + u'.'));
        const bool isRoot = sourcePath == root;
        const QString relativeName
            = isRoot ? lastComponent(request.sourcePath) : sourcePath.mid(withTrailingSlash(root).size());
        QString base = request.targetBase;
        if (request.useOriginalLocations)
            base = isRoot ? parentFolder(request.sourcePath) : request.sourcePath;

        RestoreItem item;
        item.sourcePath = sourcePath;
        item.targetPath = normalizeKeepingName(base + u'/' + relativeName);
        item.targetParent = parentFolder(item.targetPath);
        item.restoresContents = isRoot;
        item.baseFolder = PathValidation::normalize(base);
        item.backupKeepsPermissions = keepsPermissions;
        item.backupFolder = root;
        item.backupIdentity = source->identity();

        const std::optional<mode_t> kind = entryKind(sourcePath);
        if (!kind)
            return std::unexpected(PreflightFailure(QStringLiteral("A selected item has moved"),
                sourcePath + QStringLiteral(" is no longer there."), {}, true));
        item.isDirectory = *kind == S_IFDIR;
        if (isInside(item.targetPath, root))
            return std::unexpected(PreflightFailure(QStringLiteral("Restore target is inside the backup"),
                QStringLiteral(
                    "Choose a different restore location. Writing inside the backup would corrupt it."),
                {}, false, QStringLiteral("arrow.uturn.backward.circle.badge.xmark")));
        // Without a folder to go back to (an empty chosen folder, or a job with no source folder) the items
        // would land at the top of the disk or in the program's working folder.
        const QString destinationFolder
            = request.useOriginalLocations ? request.sourcePath : request.targetBase;
        if (PathValidation::normalize(destinationFolder).isEmpty()
            || (!request.useOriginalLocations && PathValidation::overlaps(item.targetPath, request.targetBase)
                && item.targetPath == request.targetBase))
            return std::unexpected(PreflightFailure(QStringLiteral("Restore target is not valid"),
                QStringLiteral("Choose a folder for the restored items.")));
        plan.items.append(item);
    }
    return plan;
}

QStringList arguments(const RestoreItem& item, bool overwriteExisting, const QList<KeptFolder>& kept,
    const QString& namesFile, const QList<OthersEntry>& others)
{
    // Without --perms rsync gives a new item the modes it is sent less the umask, and an existing one keeps
    // its own; sent as 0666 and 0777, a new item gets what the person's new files get.
    const QString modes
        = item.backupKeepsPermissions ? QStringLiteral("--perms") : QStringLiteral("--chmod=Da=rwx,Fa=rw");
    // No --partial and no temporary folder: rsync writes each file under a hidden name beside its place,
    // renames it there only once whole and removes it when stopped early (a full disk, a cancel, an error).
    // Kept, a cut file would take the real name; from a temporary folder across a mount point inside the
    // target, rsync would copy into the real name.
    // No --recursive: rsync reads only the names it is given, each folder named before what it holds.
    QStringList result { QStringLiteral("--times"), modes, QStringLiteral("--links"),
        QStringLiteral("--xattrs"), RsyncOutputFormat::humanReadableOption, QStringLiteral("--protect-args"),
        RsyncOutputFormat::progressOption, RsyncOutputFormat::nameLineOption,
        // What an interrupted backup left in its partial folders is not the user's, nor is anything else of
        // that name (a link planted in the backup); and the target's own items of that name stay untouched.
        PlanBuilder::partialFolderRule() };
    // A restore into a folder that holds the program's own folder never writes over it.
    for (const QString& path : OwnFiles::leftOut(QString(), item.receivingFolder()))
        result.append(PlanBuilder::leftOutArgument(path));
    if (!overwriteExisting) {
        result.append(QStringLiteral("--ignore-existing"));
        for (const QString& folder : foldersKeptAsFiles(item))
            result.append(QStringLiteral("--exclude=") + folder);
    }
    for (const KeptFolder& folder : kept)
        result.append(PlanBuilder::leftOutArgument(folder.name));
    for (const OthersEntry& entry : others)
        result.append(PlanBuilder::leftOutArgument(entry.name));
    // Each entry is sent by the name the check judged, relative to the folder holding the item. The backup's
    // folder itself, sent as "folder/", would give the folder restored into its own mode and time: those of
    // a shared backup folder (group-writable, sticky).
    result << QStringLiteral("--from0") << QStringLiteral("--files-from=") + namesFile;
    result.append(withTrailingSlash(item.restoresContents ? item.sourcePath : parentFolder(item.sourcePath)));
    result.append(withTrailingSlash(item.receivingFolder()));
    return result;
}

QList<KeptFolder> keptFolders(const RestoreItem& item, bool overwriteExisting)
{
    QList<KeptFolder> kept;
    if (!overwriteExisting)
        return kept;
    const auto look = [&kept](const auto& self, const QString& source, const QString& target,
                          const QString& name) -> void {
        const std::optional<mode_t> there = entryKind(target);
        const std::optional<mode_t> held = entryKind(source);
        if (there != S_IFDIR || !held)
            return;
        if (*held != S_IFDIR) {
            kept.append({ name, StandingItem::kindOf(*held) });
            return;
        }
        const QStringList names = QDir(source).entryList(
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : names) {
            // Never restored, whatever stands there (PlanBuilder::partialFolderRule).
            if (entry != QLatin1String(PartialFolder::folderName))
                self(self, join(source, entry), join(target, entry), name + u'/' + entry);
        }
    };
    if (!item.restoresContents) {
        look(look, item.sourcePath, item.targetPath, lastComponent(item.sourcePath));
        return kept;
    }
    // The target itself is checked when the plan is made: only what is inside it is looked at.
    if (entryKind(item.sourcePath) != S_IFDIR)
        return kept;
    const QStringList names
        = QDir(item.sourcePath)
              .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : names) {
        if (entry != QLatin1String(PartialFolder::folderName))
            look(look, join(item.sourcePath, entry), join(item.targetPath, entry), entry);
    }
    return kept;
}

std::expected<QString, QString> writeNames(const QList<ItemEntries::Entry>& entries)
{
    // As bytes: a name the system's encoding cannot show still names its entry.
    QByteArray names;
    for (const ItemEntries::Entry& entry : entries)
        names.append(QFile::encodeName(entry.name)).append('\0');
    // Only this user may read it: it names what the backup holds.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/marrowvale-restore-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(names) != names.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        return std::unexpected(
            QStringLiteral("The list of what to restore could not be written: %1.").arg(reason));
    }
    return file.fileName();
}

std::expected<RestoreCopy, QString> prepareCopy(
    const RestoreItem& item, bool overwriteExisting, ItemEntries::Walk walk)
{
    std::expected<Selection, QString> selected = select(item, overwriteExisting, walk);
    if (!selected)
        return std::unexpected(selected.error());
    RestoreCopy copy;
    copy.source = std::move(selected->source);
    copy.sourcePath = selected->opened.sourcePath;
    copy.keptFolders = std::move(selected->kept);
    copy.entries = std::move(selected->entries);
    // A folder whose mode did not stick shows the mount's modes, not those the backup was made with.
    if (!copy.entries.modesKept)
        selected->opened.backupKeepsPermissions = false;
    const std::expected<QString, QString> names = writeNames(copy.entries.entries);
    if (!names)
        return std::unexpected(names.error());
    copy.namesFile = *names;
    copy.arguments = arguments(
        selected->opened, overwriteExisting, copy.keptFolders, copy.namesFile, copy.entries.others);
    return copy;
}

void discard(const RestoreCopy& copy)
{
    if (!copy.namesFile.isEmpty())
        QFile::remove(copy.namesFile);
}

std::optional<PathValidationError> createTargetFolders(const RestoreItem& item)
{
    const QString base = item.baseFolder;
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return PathValidationError(QStringLiteral("The folder %1 is not available.").arg(base),
            QStringLiteral("Reconnect its drive or choose another folder. Nothing was restored into it."));
    const QString receiving = item.receivingFolder();
    if (!isInside(receiving, base))
        return PathValidationError(QStringLiteral("%1 is not inside %2.").arg(receiving, base));
    QString path = base;
    for (const QString& name : receiving.mid(base.size()).split(u'/', Qt::SkipEmptyParts)) {
        path = join(path, name);
        const QFileInfo folder(path);
        if (folder.isDir())
            continue;
        if (folder.exists() || folder.isSymLink())
            return PathValidationError(
                QStringLiteral("%1 is a file, so nothing can be restored into it.").arg(path));
        if (mkdir(QFile::encodeName(path).constData(), 0777) != 0)
            return PathValidationError(
                QStringLiteral("The folder %1 could not be created: %2.")
                    .arg(path, QString::fromStdString(std::generic_category().message(errno))));
    }
    return std::nullopt;
}

qint64 filesToWrite(const RestoreItem& item, bool overwriteExisting)
{
    const std::expected<Selection, QString> selected
        = select(item, overwriteExisting, ItemEntries::Walk::looking);
    if (!selected)
        return 0;
    // Keeping existing items keeps whatever stands at a file's place, whatever its kind; replacing keeps a
    // folder (keptFolders).
    const auto writes = [overwriteExisting](const QString& target) {
        const std::optional<mode_t> there = entryKind(target);
        return !there || (overwriteExisting && *there != S_IFDIR);
    };
    const QString receiving = item.receivingFolder();
    return std::count_if(selected->entries.entries.cbegin(), selected->entries.entries.cend(),
        [&](const ItemEntries::Entry& entry) {
            return entry.kind == S_IFREG && writes(join(receiving, entry.name));
        });
}

QCoro::Task<RestoreCheck> scanConflicts(RestorePlan plan, VolumeLane& lane)
{
    RsyncProcessController controller;
    RestoreCheck check;
    QList<KeptFolder> kept;
    QList<OthersEntry> others;
    QList<ItemEntries::LeftOut> unread;
    std::optional<QString> incomplete;
    for (const RestoreItem& item : plan.items) {
        const QString receiving = item.receivingFolder();
        QFuture<VolumeAnswer<std::expected<RestoreCopy, QString>>> preparing = lane.run(
            { item.sourcePath, receiving },
            [item] { return prepareCopy(item, true, ItemEntries::Walk::looking); },
            VolumeLane::WhenSilent::wait);
        const VolumeAnswer<std::expected<RestoreCopy, QString>> prepared = co_await preparing;
        if (!prepared || !*prepared) {
            if (!incomplete)
                incomplete = prepared ? prepared->error() : prepared.error().sentence();
            continue;
        }
        const RestoreCopy copy = **prepared;
        kept += copy.keptFolders;
        others += copy.entries.others;
        unread += copy.entries.leftOut;

        const auto collector = std::make_shared<PreviewCollector>();
        const auto onEvent = [collector, receiving](const RsyncEvent& event) {
            const std::optional<QString>& reported
                = event.transferredName ? event.transferredName : event.deletion;
            if (!reported)
                return;
            if (wouldReplace(receiving, *reported))
                collector->append(*reported);
        };
        QFuture<QString> naming = LogPath::prepareOnWorker(QStringLiteral("restore-preview-"));
        const QString logPath = co_await naming;
        auto running = controller.tryRun(dryRunPlan(plan, item, copy), logPath, onEvent);
        const auto outcome = co_await running;
        if (!incomplete) {
            if (!outcome)
                incomplete = outcome.error().description();
            else if (!RsyncVerdict::of(*outcome, RsyncVerdict::Purpose::restorePreview).succeeded)
                incomplete = copy.source.told(unfinishedCheck(*outcome), item.backupFolder);
        }

        // What the backup holds at each name is read on a worker, never through a link planted there; what
        // the dry run made goes there too.
        const QString top = item.restoresContents ? copy.sourcePath : parentFolder(copy.sourcePath);
        QFuture<VolumeAnswer<QList<ReplacedItem>>> describing = lane.run(
            { item.sourcePath },
            [copy, top, logPath, names = collector->deletions()] {
                discard(copy);
                QFile::remove(logPath);
                QList<ReplacedItem> replaced;
                for (const QString& name : names)
                    replaced.append(ReplacedItem::inBackup(top, name).value_or(ReplacedItem::file(name)));
                return replaced;
            },
            VolumeLane::WhenSilent::wait);
        const VolumeAnswer<QList<ReplacedItem>> described = co_await describing;
        check.replaced += described.value_or(QList<ReplacedItem> {});
    }
    QStringList notes;
    if (!kept.isEmpty())
        notes.append(KeptFolder::told(kept, KeptFolder::Tense::willBe));
    if (!others.isEmpty())
        notes.append(OthersEntry::told(others, OthersEntry::Tense::willBe));
    if (!unread.isEmpty())
        notes.append(ItemEntries::told(unread, OthersEntry::Tense::willBe));
    if (incomplete)
        notes.append(QStringLiteral("The check for files that would be replaced could not be completed. %1 "
                                    "Files it did not reach are not listed; Keep Existing leaves every file "
                                    "already there as it is.")
                         .arg(*incomplete));
    if (!notes.isEmpty())
        check.note = notes.join(u' ');
    co_return check;
}

} // namespace mv::RestoreService

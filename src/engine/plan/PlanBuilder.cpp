#include "engine/plan/PlanBuilder.h"

#include "engine/lease/LeaseFile.h"
#include "engine/place/DestinationFolder.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "engine/place/SSHCommand.h"
#include "engine/run/RsyncOutputFormat.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/EffectiveValues.h"
#include "model/OwnFiles.h"
#include "model/PathValidation.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::PlanBuilder {

namespace {

// rsync reads an --exclude value that starts with "+ ", "- " or "!" as a filter rule: "+ *" would include
// everything and "!" clear the list, and a mirror would then delete what the user excluded. Such a pattern
// gets the exclude rule's own prefix, after which rsync takes the rest literally.
QString exclusionArgument(const QString& pattern)
{
    const bool readAsRule
        = pattern.startsWith(u"+ ") || pattern.startsWith(u"- ") || pattern.startsWith(u'!');
    return (readAsRule ? QStringLiteral("--exclude=- ") : QStringLiteral("--exclude=")) + pattern;
}

const std::array<QLatin1String, 3> rsyncCandidates { QLatin1String("/usr/local/bin/rsync"),
    QLatin1String("/usr/bin/rsync"), QLatin1String("/bin/rsync") };

// The program's own files at the top of a destination folder (its mark, the owner and record of its
// versions): a mirror neither offers nor deletes them, whatever the source holds.
const QString ownFilesProtection = QStringLiteral("--filter=P /.marrowVale-*");

// The options every transfer passes, after the metadata options.
// rsync writes each file as a temporary beside it, which a kill leaves among the user's files for a mirror
// preview to count; in the partial folder, which rsync keeps out of every listing and deletion, a left
// temporary is harmless. Partial files already kept there rely on its name, though rsync then leaves out
// the source's own items of that name too: its filter report names them for the run's summary. The
// temporaries go in the writer's own folder inside (PartialFolder::ownFolder), which the plan names.
const QStringList fixedArguments { RsyncOutputFormat::humanReadableOption, QStringLiteral("--outbuf=L"),
    QStringLiteral("--stats"), QStringLiteral("--partial"),
    QStringLiteral("--partial-dir=") + QLatin1String(PartialFolder::folderName),
    QStringLiteral("--protect-args"), RsyncOutputFormat::progressOption, RsyncOutputFormat::nameLineOption,
    RsyncOutputFormat::filterReportOption, partialFolderRule(), ownFilesProtection };

void throwIf(const std::optional<PathValidationError>& error)
{
    if (error)
        throw *error;
}

// rsync splits "-e" at blanks: a word holding a blank or a quote is single-quoted, its quotes doubled.
QString quotedForRsync(const QString& word)
{
    if (!word.contains(u' ') && !word.contains(u'\'') && !word.contains(u'"'))
        return word;
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The host as rsync's target needs it: an IPv6 address in square brackets, which rsync removes again
// before it starts ssh.
QString targetHost(const QString& host)
{
    QString bare = host.trimmed();
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.sliced(1, bare.size() - 2);
    return bare.contains(u':') ? u'[' + bare + u']' : bare;
}

// What a backup into `folder` keeps on a share that lets her set no mode or time of her files there.
QString attributesRefusedNote(const QString& folder)
{
    return QStringLiteral(
        "“%1” is on a share that shows your files as another user's, so it lets only that user set their "
        "times and permissions: Marrowvale copies every file again at each run, and the backup keeps no "
        "permissions. Have the share mounted so that your files show as yours (for a Windows or Samba "
        "share, uid= set to you in its mount options), or choose a folder on another volume.")
        .arg(folder);
}

} // namespace

QString partialFolderRule()
{
    return QStringLiteral("--filter=-p ") + QLatin1String(PartialFolder::folderName);
}

QMap<QString, QString> childEnvironment()
{
    return { { QStringLiteral("LC_ALL"), QStringLiteral("C") },
        { QStringLiteral("LANG"), QStringLiteral("C") },
        { QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin") } };
}

// rsync reads a pattern holding "*", "?" or "[" as wildcards, where a backslash escapes the next
// character, and any other pattern letter for letter.
QString leftOutArgument(const QString& path)
{
    const auto isWildcard = [](QChar c) { return c == u'*' || c == u'?' || c == u'['; };
    if (std::none_of(path.begin(), path.end(), isWildcard))
        return QStringLiteral("--exclude=/") + path;
    QString pattern;
    for (const QChar c : path) {
        if (isWildcard(c) || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    return QStringLiteral("--exclude=/") + pattern;
}

bool isExecutableFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    return !path.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(name.constData(), X_OK) == 0;
}

std::optional<QString> resolveRsyncExecutable(const AppSettings& settings)
{
    if (!settings.rsyncPath.isEmpty()) {
        const QString configured = PathValidation::normalize(settings.rsyncPath);
        if (isExecutableFile(configured))
            return configured;
    }
    for (const QLatin1String candidate : rsyncCandidates) {
        if (isExecutableFile(candidate))
            return QString(candidate);
    }
    return std::nullopt;
}

QString sshCommand(const SSHEndpoint& server, bool usesStoredPassphrase)
{
    QStringList words { QStringLiteral("/usr/bin/ssh") };
    constexpr int transferConnectTimeout = 15;
    words << SSHCommand::connectionOptions(usesStoredPassphrase, transferConnectTimeout)
          << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15") << QStringLiteral("-o")
          << QStringLiteral("ServerAliveCountMax=4") << SSHCommand::endpointOptions(server);
    std::transform(words.begin(), words.end(), words.begin(), quotedForRsync);
    return words.join(u' ');
}

RunPlan build(const BackupJob& job, const BackupDestination& destination, const AppSettings& settings,
    const QDateTime& now, const std::optional<QString>& sourcePathOverride,
    const std::optional<QString>& destinationPathOverride, bool usesStoredPassphrase,
    const WriterIdentity& writer)
{
    RunPlan plan;
    plan.writer = writer;
    plan.sourcePath = PathValidation::normalize(sourcePathOverride.value_or(job.source.path));
    throwIf(PathValidation::validateSource(plan.sourcePath));

    const std::optional<QString> executable = resolveRsyncExecutable(settings);
    if (!executable)
        throw PathValidationError(QStringLiteral("rsync was not found."),
            QStringLiteral(
                "Install rsync with your package manager, or choose an executable in Settings → Advanced."));
    plan.executable = *executable;
    plan.mode = effectiveMode(job, destination);
    plan.isSSH = plan.targetIsRemote = destination.kind == DestinationKind::ssh;
    const bool versioned = plan.mode == BackupMode::versioned;

    std::optional<QString> linkBase;
    // A server's file system is not known here; rsync is asked for what the job asks there.
    FileSystemTraits keeps;
    QString remoteFolder;
    QStringList snapshotNames; // of which the server takes the first that is free
    const QString folderPath = destinationPathOverride.value_or(destination.path);
    if (plan.isSSH) {
        remoteFolder = plan.targetPath = PathValidation::normalizeRemotePath(folderPath);
        throwIf(PathValidation::validateRemotePath(remoteFolder));
        if (versioned) {
            // The first name; the server takes the first of them that is free when the run starts.
            snapshotNames = VersionedStore::snapshotNameChoices(now);
            plan.snapshotPath = plan.targetPath = remoteFolder + u'/' + snapshotNames.first();
        }
    } else {
        const QString folder = PathValidation::normalize(folderPath);
        throwIf(PathValidation::validateLocalDestination(plan.sourcePath, folder));
        plan.targetPath = folder;
        const DestinationFolder found = DestinationFolder::prepare(folder);
        // A folder of versions is judged by their own check, which refuses such a folder and more, in words
        // of its own (VersionsFolder).
        if (found.refusal && !versioned)
            throw *found.refusal;
        plan.destinationIdentity = found.identity;
        plan.othersMayWriteBelow = found.othersMayWriteBelow;
        plan.targetIsAnothers = !versioned && found.isAnothers;
        keeps = found.keeps;
        plan.attributesRefused = found.attributesRefused;
        if (!destination.lastSuccess)
            plan.destinationNote = plan.attributesRefused ? attributesRefusedNote(folder) : keeps.note();
        if (versioned) {
            // Stops the run before anything is written when something not the user's own stands at one
            // of the program's names there (another user's note, a link at the record).
            VersionedStore::createMarkerIfMissing(folder);
            // What an earlier run left unfinished goes first: the run's checks took the folder's mark
            // (FolderLease) and its owner's place, so no run, here or on another computer, writes it now.
            VersionedStore::discardUnfinishedSnapshots(folder);
            FolderIdentity made;
            const QString name = VersionedStore::makeSnapshot(folder, now, &made);
            plan.snapshotPath = plan.targetPath = folder + u'/' + name;
            plan.createdSnapshotFolder = true;
            plan.snapshotIdentity = made;
            // Without hard links rsync would copy each unchanged file from the base, unseen by its
            // figures: a snapshot there is a full copy made from the source, counted as one.
            if (keeps.hardLinks) {
                FolderIdentity seen;
                linkBase = VersionedStore::latestSnapshot(folder, name, &seen);
                if (linkBase) {
                    plan.linkBase = linkBase;
                    plan.linkBaseIdentity = seen;
                }
            }
        }
    }

    const TransferOptions& options = job.options;
    QStringList& arguments = plan.arguments;
    arguments << QStringLiteral("--recursive") << QStringLiteral("--links");
    // rsync is not asked for what the destination cannot keep: extended attributes it refuses fail the
    // run, and --link-dest links only files whose preserved attributes match, which the fixed modes of a
    // drive formatted for other systems never do. Where the share lets her set no mode or time at all,
    // --perms would make rsync drop every file whose temporary file it cannot chmod, and --times would
    // add a refusal for each: the run's note says once what such a share keeps.
    const bool attributes = keeps.permissions && !plan.attributesRefused;
    if (!plan.attributesRefused)
        arguments << QStringLiteral("--times");
    if (options.preservePermissions && attributes)
        arguments << QStringLiteral("--perms");
    if (options.preserveExtendedAttributes && keeps.extendedAttributes)
        arguments << QStringLiteral("--xattrs");
    if (options.preserveOwnership && attributes)
        arguments << QStringLiteral("--owner") << QStringLiteral("--group");
    // Where others may write, a folder of hers that others may write in would let them rename and swap what
    // the backup keeps below it, between a check and its use: nothing the backup makes there lets others
    // write, whatever the source's modes.
    if (plan.othersMayWriteBelow && attributes)
        arguments << QStringLiteral("--chmod=go-w");
    // The mark of the run writing in a folder stands for that run alone: a mirror never deletes it, and a
    // backup of a folder another run writes in never copies that run's mark over its own.
    arguments << fixedArguments;
    // On a server the command there hands rsync the writer's own folder it opened (RemoteRsyncCommand).
    if (!plan.isSSH)
        arguments << QStringLiteral("--temp-dir=") + PartialFolder::ownFolder(plan);
    arguments << leftOutArgument(QLatin1String(LeaseFile::fileName));
    if (plan.mode == BackupMode::mirror)
        arguments << QStringLiteral("--delete") << QStringLiteral("--delete-delay");
    if (linkBase)
        arguments << QStringLiteral("--link-dest=") + *linkBase;
    // The job's own limit wins, so a job limit of 0 switches a global limit off.
    const std::optional<qint64> bandwidth
        = options.bandwidthLimitKBps ? options.bandwidthLimitKBps : settings.bandwidthLimitKBps;
    if (bandwidth && *bandwidth > 0)
        arguments << QStringLiteral("--bwlimit=") + QString::number(*bandwidth);
    // First, so that no rule of the person's can bring them back.
    plan.leftOut = OwnFiles::leftOut(plan.sourcePath, plan.isSSH ? QString() : plan.targetPath);
    for (const QString& path : std::as_const(plan.leftOut))
        arguments << leftOutArgument(path);
    for (const QString& pattern : options.exclusionPatterns()) {
        if (!pattern.isEmpty())
            arguments << exclusionArgument(pattern);
    }
    if (plan.isSSH) {
        throwIf(PathValidation::validateSSHUser(destination.user));
        throwIf(PathValidation::validateSSHHost(destination.host));
        if (destination.port < 1 || destination.port > 65535)
            throw PathValidationError(QStringLiteral("The port must be between 1 and 65535."));
        plan.usesStoredPassphrase = usesStoredPassphrase;
        plan.server = destination;
        plan.server.path = remoteFolder;
        // rsync refuses to start when its temporary folder is missing, and on a server only a command there
        // can make it, and the new snapshot.
        arguments << QStringLiteral("-e") << sshCommand(plan.server, usesStoredPassphrase)
                  << QStringLiteral("--rsync-path=")
                + RemoteRsyncCommand::commandLine({ .target = remoteFolder,
                    .snapshotNames = snapshotNames,
                    .writer = writer,
                    .running = WriterIdentity::runningWriters() });
    }
    arguments << (plan.sourcePath.endsWith(u'/') ? plan.sourcePath : plan.sourcePath + u'/');
    if (plan.isSSH) {
        // rsync writes the folder the command on the server entered and checked, from inside.
        arguments << destination.user + u'@' + targetHost(destination.host) + QStringLiteral(":.");
    } else {
        arguments << plan.targetPath;
    }

    plan.jobID = job.id;
    plan.jobName = job.name;
    plan.destinationID = destination.id;
    plan.destinationName = destination.name;
    plan.environment = childEnvironment();
    plan.retention = std::max<qint64>(1, destination.retention);
    plan.destinationKind = destination.kind;
    return plan;
}

} // namespace mv::PlanBuilder

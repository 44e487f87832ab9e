/*
 * Checks a job editor draft for saving and fills in the values that are stored with it.
 * firstProblem() runs its checks in a fixed order and returns the first message: the name, the
 * source, at least one destination, mirror acknowledgement, then for each destination its own
 * validation, a place named earlier in the same job, and a folder shared with another job through
 * sharesFolder(). committed() works on a copy: it normalises each destination's path and fills in
 * bookmarks, volume details and next runs. bookmarkFor() serves the source and the destinations
 * alike. pathsAsked() gathers the source, this computer's destination folders of this job and the
 * other jobs, and this job's SSH identity files.
 */
#include "ui/models/editors/JobSave.h"

#include "engine/plan/PreflightService.h"
#include "model/EffectiveValues.h"
#include "model/PathValidation.h"
#include "model/VolumeInspector.h"
#include "platform/Bookmark.h"

#include <QFileInfo>
#include <QSet>

namespace mv::JobSave {

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// None when VolumeInspector finds no volume for the path; committed() then stores no volume
// identity for the source.
std::optional<QString> volumeIdentity(const QString& path)
{
    if (const std::optional<VolumeInfo> volume = VolumeInspector::volume(path))
        return volume->identity;
    return std::nullopt;
}

// Whether the destination may take the source's copies: a local folder clear of the source, and no place that
// an earlier destination of the list already names (`seen` holds their keys).
std::optional<QString> placeProblem(
    const BackupDestination& destination, const QString& source, QSet<QString>& seen)
{
    // `key` identifies the place so that repeats within one job are caught; `repeated` is the
    // message returned when that key is already in `seen`.
    QString key;
    QString repeated;
    switch (destination.kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        // Local and network folders are checked against the source first; a failure returns before
        // the key is added, so `seen` only holds places that passed.
        if (const auto error = PathValidation::validateLocalDestination(source, destination.path))
            return destination.name + QStringLiteral(": ") + error->message;
        key = PathValidation::normalize(destination.path);
        repeated = QStringLiteral("Two destinations point at the same folder: ") + destination.path
            + QLatin1Char('.');
        break;
    case DestinationKind::ssh:
        // SSH places are keyed on user, host and path as typed, for example "me@host:/backups".
        key = destination.user + QLatin1Char('@') + destination.host + QLatin1Char(':') + destination.path;
        repeated = QStringLiteral("Two destinations point at the same server folder.");
        break;
    case DestinationKind::googleDrive:
        // Drive places are keyed on the folder name alone, without the account.
        key = QStringLiteral("drive:") + destination.googleFolderName;
        repeated = QStringLiteral("Two destinations point at the same Google Drive folder.");
        break;
    }
    // The first destination naming a place passes; a later one naming the same key returns the
    // message.
    if (seen.contains(key))
        return repeated;
    seen.insert(key);
    return std::nullopt;
}

bool isFolderHere(DestinationKind kind)
{
    return kind == DestinationKind::local || kind == DestinationKind::network;
}

QString serverHost(const BackupDestination& destination)
{
    QString host = destination.host.trimmed().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
}

// Whole components only: "/backups" and "/backups/photos" overlap because "/backups/" is a prefix,
// while "/backups2" and "/backups" do not.
bool remotePathsOverlap(const QString& first, const QString& second)
{
    const auto inside = [](const QString& inner, const QString& outer) {
        return inner == outer || inner.startsWith(outer.endsWith(u'/') ? outer : outer + u'/');
    };
    return inside(first, second) || inside(second, first);
}

// The folder a Drive run writes into: the destination's own name stands in for an empty folder name.
QString driveFolderName(const BackupDestination& destination)
{
    return destination.googleFolderName.isEmpty() ? destination.name : destination.googleFolderName;
}

// The first other job with a destination in the same folder as `destination`.
std::optional<QString> sharedWithAnotherJob(
    const BackupDestination& destination, const QList<BackupJob>& otherJobs)
{
    // Scans `otherJobs` in order and returns on the first match, naming that job.
    for (const BackupJob& other : otherJobs) {
        for (const BackupDestination& theirs : other.destinations) {
            if (sharesFolder(destination, theirs))
                return other.name
                    + QStringLiteral(" already backs up into this folder. Choose another folder.");
        }
    }
    return std::nullopt;
}

void commitDestination(
    BackupDestination& destination, const BackupJob& job, const QDateTime& now, const QTimeZone& zone)
{
    // Network shares are treated as local folders: they get a bookmark and volume details too.
    const bool local
        = destination.kind == DestinationKind::local || destination.kind == DestinationKind::network;
    // SSH paths get the remote normalisation and all others the local one, before the bookmark is
    // made from the normalised path.
    destination.path = destination.kind == DestinationKind::ssh
        ? PathValidation::normalizeRemotePath(destination.path)
        : PathValidation::normalize(destination.path);
    if (local) {
        destination.bookmark = bookmarkFor(destination.path, destination.bookmark);
        // The volume is looked up on the nearest folder that exists, so that a destination folder
        // not yet created still finds its volume; the path itself is used when no such ancestor is
        // found.
        const QString inspected
            = PreflightService::nearestExistingAncestor(destination.path).value_or(destination.path);
        const std::optional<VolumeInfo> volume = VolumeInspector::volume(inspected);
        destination.volumeIdentity = volume ? std::optional(volume->identity) : std::optional<QString>();
        destination.volumeName = volume ? std::optional(volume->name) : std::optional<QString>();
    }
    // Computed through effectiveSchedule() from the job and this destination together, so it runs
    // after the path is settled.
    destination.nextRun = effectiveSchedule(job, destination).nextRun(now, zone);
}

} // namespace

std::optional<QString> firstProblem(
    const BackupJob& job, bool mirrorAcknowledged, const QList<BackupJob>& otherJobs)
{
    // The order decides which message the footer shows when several problems apply at once.
    if (job.name.isEmpty())
        return QStringLiteral("Give this backup a name.");
    if (PathValidation::validateSource(job.source.path))
        return QStringLiteral("The source folder is not available. Choose it again.");
    if (job.destinations.isEmpty())
        return QStringLiteral("Add at least one destination.");
    if (job.mode == BackupMode::mirror && !mirrorAcknowledged)
        return QStringLiteral("Confirm that mirror can delete files at the destination.");
    // `seen` lives across the loop, so each destination is compared with every earlier one of this
    // job.
    QSet<QString> seen;
    for (const BackupDestination& destination : job.destinations) {
        if (const auto error = PathValidation::validateDestination(destination))
            return destination.name + QStringLiteral(": ") + error->message;
        if (const auto problem = placeProblem(destination, job.source.path, seen))
            return problem;
        if (const auto problem = sharedWithAnotherJob(destination, otherJobs))
            return problem;
    }
    return std::nullopt;
}

QStringList pathsAsked(const BackupJob& job, const QList<BackupJob>& otherJobs)
{
    // The source comes first, then this job's local and network folders, then its SSH identity
    // files, then the other jobs' local and network folders.
    QStringList paths { job.source.path };
    const auto addDestinations = [&paths](const BackupJob& owner) {
        for (const BackupDestination& destination : owner.destinations) {
            if (isFolderHere(destination.kind))
                paths.append(destination.path);
        }
    };
    addDestinations(job);
    for (const BackupDestination& destination : job.destinations) {
        if (destination.kind == DestinationKind::ssh)
            paths.append(destination.identityFile);
    }
    for (const BackupJob& other : otherJobs)
        addDestinations(other);
    return paths;
}

bool sharesFolder(const BackupDestination& first, const BackupDestination& second)
{
    // Two folders of this computer are compared by path whatever their kinds, so a local and a
    // network destination can overlap; any other mix of kinds returns false.
    if (isFolderHere(first.kind) && isFolderHere(second.kind))
        return PathValidation::overlaps(first.path, second.path);
    if (first.kind != second.kind)
        return false;
    switch (first.kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        return false;
    case DestinationKind::ssh: {
        const QString firstPath = PathValidation::normalizeRemotePath(first.path);
        const QString secondPath = PathValidation::normalizeRemotePath(second.path);
        // An empty host or path on either side never matches. Hosts are compared trimmed,
        // lowercased and without IPv6 brackets, so "[FE80::1]" and "fe80::1" are one server; the
        // port is not compared.
        if (serverHost(first).isEmpty() || serverHost(first) != serverHost(second) || firstPath.isEmpty()
            || secondPath.isEmpty())
            return false;
        // A "~" path is relative to a user's home: both paths must be home paths, and then the
        // trimmed users must agree. An absolute path never matches a home path.
        const bool inHome = firstPath.startsWith(u'~');
        if (inHome != secondPath.startsWith(u'~')
            || (inHome && first.user.trimmed() != second.user.trimmed()))
            return false;
        return remotePathsOverlap(firstPath, secondPath);
    }
    case DestinationKind::googleDrive:
        // A missing account on either side counts as a match; otherwise the accounts compare
        // case-insensitively, and the folder names must be equal after an empty name falls back to
        // the destination name.
        return (!first.googleAccount || !second.googleAccount
                   || first.googleAccount->compare(*second.googleAccount, Qt::CaseInsensitive) == 0)
            && driveFolderName(first) == driveFolderName(second);
    }
    return false;
}

BackupJob committed(BackupJob job, const QDateTime& now, const QTimeZone& zone)
{
    job.source.displayName = lastComponent(job.source.path);
    job.source.bookmark = bookmarkFor(job.source.path, job.source.bookmark);
    job.source.volumeIdentity = volumeIdentity(job.source.path);
    for (BackupDestination& destination : job.destinations)
        commitDestination(destination, job, now, zone);
    return job;
}

std::optional<QByteArray> bookmarkFor(const QString& path, const std::optional<QByteArray>& previous)
{
    // A fresh bookmark always wins; otherwise the previous one is kept only while it resolves to
    // the normalised path.
    if (std::optional<QByteArray> fresh = Bookmark::create(path))
        return fresh;
    if (previous && Bookmark::resolve(*previous) == PathValidation::normalize(path))
        return previous;
    return std::nullopt;
}

} // namespace mv::JobSave

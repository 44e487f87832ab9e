#pragma once

#include "engine/run/RunPlan.h"
#include "engine/run/WriterIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

struct AppSettings;
struct BackupDestination;
struct BackupJob;

// Turns a job, one of its local, network or SSH destinations, the settings and the time into a RunPlan. No
// state.
namespace PlanBuilder {

// The environment every rsync child starts from (plans of backups, previews and restores).
QMap<QString, QString> childEnvironment();

// The rule that leaves every item named like the partial folder (PartialFolder::folderName) out of a
// transfer, on both sides, whatever it is: rsync's own rule for its partial folder matches folders only,
// so a link or a file of that name would be copied from a source, and a mirror would offer it for deletion
// and delete it, and then make its temporary folder through a link there. Perishable: a folder the source
// lost is still deleted with the partial folder in it.
QString partialFolderRule();

// The rule that leaves the path `path` below a transfer's root out of it, on both sides: rsync neither
// copies nor deletes it.
QString leftOutArgument(const QString& path);

// Whether `path` is a regular file (after following links) that the current user may execute.
bool isExecutableFile(const QString& path);

// The settings' rsyncPath when it names an executable file, else the first executable of the standard
// locations; none when there is no rsync.
std::optional<QString> resolveRsyncExecutable(const AppSettings& settings);

// The plan of one run at `now`. The overrides replace the job's source path and the destination's path.
// On a local or network destination it makes the destination folder where it is missing and records which
// folder it is (DestinationFolder); a versioned run also makes the marker and the snapshot folder. Throws
// PathValidationError for unusable input, a destination folder that is not the user's where others may rename
// what she keeps (SharedDestination) among them, FileSystemError when a folder cannot be made.
// `usesStoredPassphrase`: the keyring holds the SSH key's passphrase (looked up once by the caller).
// `writer`: who writes, whose own folder keeps rsync's temporary files (PartialFolder).
RunPlan build(const BackupJob& job, const BackupDestination& destination, const AppSettings& settings,
    const QDateTime& now, const std::optional<QString>& sourcePathOverride = std::nullopt,
    const std::optional<QString>& destinationPathOverride = std::nullopt, bool usesStoredPassphrase = false,
    const WriterIdentity& writer = WriterIdentity::thisProcess());

// The remote-shell command for rsync's "-e": ssh with strict host keys, time-outs and keep-alives, each
// word quoted as rsync splits it. With a stored passphrase ssh may ask the askpass program once.
QString sshCommand(const SSHEndpoint& server, bool usesStoredPassphrase = false);

} // namespace PlanBuilder

} // namespace mv

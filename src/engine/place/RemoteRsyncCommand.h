#pragma once

#include "engine/run/RunPlan.h"
#include "engine/run/WriterIdentity.h"
#include "model/PathValidationError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The command rsync runs on a server in place of rsync (its --rsync-path): the shell script
// RemoteRsyncCommand.sh, built into the program, which makes the partial folder (PartialFolder) and the
// writer's own folder in it, starts rsync, and tidies them after it, entering each folder once and never
// through a link. Here, what the program tells it and how its answer reads.
namespace mv::RemoteRsyncCommand {

// What the command is for.
enum class Purpose {
    // A transfer: the partial folder and the writer's own folder are made, rsync writes the target, and
    // what it leaves is tidied.
    run,
    // A dry run: rsync looks at the target, and nothing is made.
    look,
    // The connection test: the target is entered as a run enters it, and tested for writing; the command
    // says SSHCommand::successMarker when it passed, and ends with 1 otherwise.
    probe,
};

// What the command is told.
struct Settings {
    // The folder rsync writes, as the destination names it ("~/…" in the login's home folder); with
    // snapshotNames, the folder of the versions. rsync writes it as ".", from inside.
    QString target;
    // The names a new snapshot may take, the first free one wins; none for a run without versions.
    QStringList snapshotNames;
    // Who writes, whose own folder keeps rsync's temporary files.
    WriterIdentity writer;
    // The program's processes that run in the writer's PID namespace (WriterIdentity::runningWriters()): a
    // folder of this boot and namespace that names none of them is an ended writer's. None when not known:
    // every writer of this boot may then still write.
    std::optional<QList<qint64>> running;
};

// The exit status of a command that found something in the way and started no rsync; the line it said
// before names what, and is what tells it: rsync may end first with its own status for the closed
// connection.
inline constexpr int inTheWayStatus = 90;

// The script with its settings before it, as `sh -c` runs it, given the target and rsync's arguments.
QString program(const Settings& settings, Purpose purpose = Purpose::run);

// The command line rsync hands the server's login shell, which runs `sh -c '<program>' sh '<target>'` with
// the arguments rsync appends, whatever the login shell is (SSHCommand::shellCommand).
QString commandLine(const Settings& settings, Purpose purpose = Purpose::run);

// The refusal of a destination folder that is not the person's where others may rename what it holds
// (SharedDestination), from the lines the command said; none when it said no such line. `target` names the
// folder as the destination does, `self` is the login's name.
std::optional<PathValidationError> notOwnFolder(
    const QString& target, const QString& self, const QStringList& lines);

// Why the command started no rsync on the server, from rsync's exit status, its error lines and the other
// lines that came (`plan` names the target): what it found in the way, that the server's shell failed to
// run it (quoting what it said), or that the server refused the command itself; none when it started.
std::optional<QString> whyNotStarted(
    const RunPlan& plan, int exitCode, const QStringList& errors, const QStringList& otherLines = {});

} // namespace mv::RemoteRsyncCommand

#pragma once

#include "engine/run/OutOfSpace.h"
#include "engine/run/SSHEndpoint.h"
#include "engine/run/WriterIdentity.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// What other computers' cut runs left in a target's partial folder (PartialFolder): their writer folders
// stay, so a run that fails for space tells how much they hold, and whose they are.
namespace mv::OthersTemporaries {

// What the writer folders of computers other than `self`'s hold in the partial folder of the local or
// network folder `target`, by computer, the most first; the computers named as the run's mark and the
// versions' owner record in `recordsFolder` (the folder the mark is in) name them. `target` is that folder
// itself or a folder below it (a snapshot), reached from it: nothing when it is neither. Follows no link
// below `recordsFolder`. Reads the destination: on the run's lane only.
QList<HeldTemporaries> measureLocally(
    const QString& target, const QString& recordsFolder, const WriterIdentity& self);

// The same in the partial folder of the server's folder `server.path`, over ssh; empty when the server
// could not tell. Runs on a worker thread.
QCoro::Task<QList<HeldTemporaries>> measureOnServer(
    SSHEndpoint server, WriterIdentity self, bool usesStoredPassphrase);

// What the server's answer to the measuring script says, by computer, the most first.
QList<HeldTemporaries> readServerAnswer(const QString& output, const WriterIdentity& self);

// The space the files at `relative` below the folder `root` take (a folder's files with it), reached
// without following any link; none when nothing is there. On the run's lane only.
std::optional<qint64> spaceTaken(const QString& root, const QString& relative);

// The sentences that follow a failure for space: how much the partial folder holds for which other
// computer, and that the folders of a computer that will not back up there again may be deleted. Empty
// when no other computer's temporaries are held there.
QString told(const OutOfSpace& space);

} // namespace mv::OthersTemporaries

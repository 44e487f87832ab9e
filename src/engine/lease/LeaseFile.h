#pragma once

#include "engine/lease/LeasePlace.h"
#include "engine/run/PreflightFailure.h"
#include "engine/run/WriterIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace mv {

// The mark a run keeps in the folder it writes in (a versioned destination's folder, not its snapshot) for
// as long as it writes there, so that no other writer, of this program or of a copy on another computer,
// writes there at the same time: a small file naming the computer, the user and the program's instance, and
// a beat counted on each time the run writes it again. Runs leave it out of what they copy and delete.
namespace LeaseFile {

inline constexpr char fileName[] = ".marrowVale-writer";

// What a mark's file says: whose it is, which take of theirs, and how often it was written.
struct Record {
    WriterIdentity writer; // with no PID namespace in the marks of earlier versions
    QString token; // the take's own, stored as "hold": which mark is whose
    qint64 beat = 0;
};

// The file of the take `token` by `writer` at `beat`. Its length does not change with the beat, so it is
// written again in place.
QByteArray content(const WriterIdentity& writer, const QString& token, qint64 beat);
// What a mark's file says; none when it is not a whole mark (one being written, or something else).
std::optional<Record> parse(QByteArrayView content);

// Why a run of `reader` cannot start: another writer's live mark (`record`, or none when it cannot be read),
// worth waiting for. It names the writer's computer, or, for another user of the reader's computer, that
// user, as for a mark the reader cannot read (`unreadableOwner`, the file's owner); "another computer" when
// neither is known;
PreflightFailure takenRefusal(
    const std::optional<Record>& record, const WriterIdentity& reader, const QString& unreadableOwner = {});
// a mark at `name` in the folder `where` whose writer no longer runs (`record`, or none when it cannot be
// read), which could not be removed: by this user, never (`owners` say who may), so not worth retrying;
PreflightFailure leftRefusal(const std::optional<Record>& record, const QString& name, const QString& where,
    const std::optional<LeasePlace::Owners>& owners);
// something other than a file this program wrote at `name` in the folder `where` (`owners` say who may
// remove it when this user may not);
PreflightFailure strangerRefusal(const QString& name, const QString& where,
    const std::optional<LeasePlace::Owners>& owners = std::nullopt);
// `name` could not be written in `where`, for the reason `why`.
PreflightFailure unwrittenRefusal(const QString& name, const QString& where, const QString& why);

} // namespace LeaseFile
} // namespace mv

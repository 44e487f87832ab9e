#pragma once

#include "engine/rsync/RsyncFindings.h"
#include "engine/run/NameCollision.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv::NotKeptWords {

// What a drive that folds case, or refuses some names and kinds of item, kept out of a run, in the
// person's words. `done` is what did not happen to those items: "copied", "restored".

// A path as a sentence shows it: as it is, or quoted (“sub/trail ”) when it begins or ends with a blank,
// which would not be seen otherwise. Every name these sentences hold is shown this way.
QString shownName(const QString& path);

// An attribute the destination may refuse to set, as a summary names it: "time", "permissions", "owner",
// "group"; empty for a refusal of a name or link.
QString attributeName(RsyncRefusal::Kind kind);

// "Report.txt and report.txt differ only in case; the drive keeps one name for both: report.txt was not
// copied." One such line per collision goes into the run's log.
QString collision(const NameCollision& collision, const QString& done = QStringLiteral("copied"));
// The run's summary of its collisions: the first, and how many more the log names.
std::optional<QString> collisions(const QList<NameCollision>& collisions);

// The run's summary of the items the destination refused, by kind, each naming the first few and how
// many more there were, and of the times, modes, owners and groups it did not let be set; none when it
// refused nothing.
std::optional<QString> refusals(const RsyncFindings& found, const QString& done = QStringLiteral("copied"));

} // namespace mv::NotKeptWords

#pragma once

#include "engine/run/NameCollision.h"
#include "engine/run/RunPlan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mv::CaseCollisions {

// A drive that folds case (exFAT, FAT, most Windows and Mac drives) keeps one name for Report.txt and
// report.txt: copied side by side, one overwrites the other, and a mirror deletes the copy of one as "not
// in the source" because the other's name is there. A run to such a drive leaves out the later name of each
// such pair and never deletes a name the source holds in another case.

// Whether `folder` looks names up without regard to case: a probe file is made under a name nothing held,
// looked for under that name in upper case (only the probe itself counts), and removed.
bool foldsCase(const QString& folder);

struct Found {
    // In each folder of the source, every name whose case-folded form an earlier name (in code-unit order)
    // already has; the earliest is kept. Paths are relative to the source; nothing below a name left out
    // is looked at.
    QList<NameCollision> collisions;
    // Names in the target's folders that the source holds only in another case ("docs" where the source
    // has "Docs", both folders or both not): the same item to the drive, which a mirror must not delete.
    // Relative to the target.
    QStringList heldInAnotherCase;
};
// Walks the source and, when given, the target folder by folder, each folder opened from its root as a real
// folder: no link is followed, not even one put in place of a folder while the walk goes on.
Found find(const QString& sourceRoot, const std::optional<QString>& targetRoot);

// For a run to a local or network folder `destinationFolder` that folds case: finds the collisions of the
// plan's source (and, for a mirror, the names held in another case at its target), adds the arguments that
// leave out and protect them, and records the collisions in the plan. Changes nothing otherwise.
void apply(RunPlan& plan, const QString& destinationFolder);

} // namespace mv::CaseCollisions

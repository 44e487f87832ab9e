#pragma once

#include "engine/RunPlan.h"

#include <QString>

#include <expected>
#include <optional>

namespace mv::PartialFolder {

// The partial folder (PlanBuilder::partialFolderName) of a local or network target, around one transfer.
// rsync refuses to start without it; it is made just before the transfer, never by the checks, so that a
// run stopped before (a mirror waiting for confirmation) leaves nothing in the destination.

// Makes the folder in the plan's target; whether this call made it. Throws PathValidationError or
// FileSystemError when it cannot.
bool prepare(const RunPlan& plan);

// After the transfer. One that succeeded, or whose partial files are of no use (`discardPartials`), leaves no
// partial folder: whatever an earlier, killed run left there goes too. Any other keeps the partial files the
// next run resumes from, drops rsync's temporaries, which no run resumes from, and removes the folder once
// empty. The target folder's own times stay as the transfer left them. Never throws: what cannot be removed
// stays, and when the folder was to go, the failure is a sentence for the person.
// rsync keeps the unfinished copy of a file in a partial folder beside it: `failedFile`, the file whose write
// ended the transfer, names one more partial folder to go with the target's when the partials are discarded.
std::expected<void, QString> tidy(
    const RunPlan& plan, bool discardPartials, const std::optional<QString>& failedFile = std::nullopt);

// The partial folder beside `file`, where rsync keeps its unfinished copy.
QString besideFile(const QString& file);

} // namespace mv::PartialFolder

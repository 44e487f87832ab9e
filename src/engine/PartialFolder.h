#pragma once

#include "engine/RunPlan.h"

#include <QString>

#include <expected>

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
std::expected<void, QString> tidy(const RunPlan& plan, bool discardPartials);

} // namespace mv::PartialFolder

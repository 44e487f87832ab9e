#pragma once

#include "engine/restore/RestoreCheck.h"
#include "engine/restore/RestoreRequest.h"

#include <QUuid>

namespace mv {

// One pending question about files a restore would write over: the restore that would start and what the
// check found (the files, in its order, and its note). Each prompt has a fresh id, so a new prompt is always
// a new sheet.
struct ConflictPrompt {
    QUuid id;
    RestoreRequest request;
    RestoreCheck check;
};

// What the person answers in the conflict sheet.
enum class ConflictAnswer { cancel, keepExisting, replace };

} // namespace mv

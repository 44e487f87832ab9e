#pragma once

#include "coordination/PreparedRun.h"
#include "engine/run/MirrorPreview.h"

#include <memory>

namespace mv {

// What a mirror run would delete, previewed on its road before a person confirms it, and what the road
// prepared on the way for the confirmed run (none when its runs prepare afresh).
struct MirrorCheck {
    MirrorPreview preview;
    std::shared_ptr<const PreparedRun> prepared;
};

} // namespace mv

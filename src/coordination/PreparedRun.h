#pragma once

#include "engine/run/DeletionSet.h"

namespace mv {

// What a person's confirmation of a mirror preview hands to the run: the deletions the preview showed,
// which are all the confirmation covers, and what the road prepared on the way (Drive's plan, in a class
// of the road's own), which only the road that made it reads.
class PreparedRun {
public:
    explicit PreparedRun(DeletionSet confirmed)
        : confirmedDeletions(std::move(confirmed))
    {
    }
    virtual ~PreparedRun() = default;

    const DeletionSet confirmedDeletions;
};

} // namespace mv

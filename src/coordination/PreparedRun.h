#pragma once

namespace mv {

// What a road prepared while it previewed a mirror run for a person (Drive's plan), handed back with the
// run the person confirmed so that its first attempt goes on from it instead of preparing again. Only the
// road that made it reads what it holds.
class PreparedRun {
public:
    virtual ~PreparedRun() = default;
};

} // namespace mv

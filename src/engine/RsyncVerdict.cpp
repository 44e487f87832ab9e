#include "engine/RsyncVerdict.h"

namespace mv {

namespace {

RsyncVerdict::Ending endingOf(const RsyncOutcome& outcome)
{
    using Ending = RsyncVerdict::Ending;
    if (outcome.cancelled)
        return Ending::cancelled;
    switch (outcome.exitCode) {
    case 0:
        return Ending::completed;
    case 24:
        return Ending::vanished;
    case 23: {
        const bool onlyRefusals = outcome.refusalCount > 0 && outcome.otherErrorCount == 0
            && outcome.typeConflictCount == 0 && outcome.typeConflicts.isEmpty();
        return onlyRefusals ? Ending::refused : Ending::failed;
    }
    default:
        return Ending::failed;
    }
}

bool tolerates(RsyncVerdict::Purpose purpose, RsyncVerdict::Ending ending)
{
    using Purpose = RsyncVerdict::Purpose;
    switch (ending) {
    case RsyncVerdict::Ending::completed:
        return true;
    case RsyncVerdict::Ending::vanished:
        return purpose == Purpose::backup || purpose == Purpose::restorePreview;
    case RsyncVerdict::Ending::refused:
        return purpose == Purpose::backup || purpose == Purpose::restore;
    case RsyncVerdict::Ending::cancelled:
    case RsyncVerdict::Ending::failed:
        return false;
    }
    return false;
}

} // namespace

RsyncVerdict RsyncVerdict::of(const RsyncOutcome& outcome, Purpose purpose)
{
    const Ending ending = endingOf(outcome);
    return { ending, tolerates(purpose, ending) };
}

} // namespace mv

/*
 * Turns an rsync outcome and what it ran for into a verdict in two steps. meaningOf reads the exit
 * status alone into an ending, words and a failure kind. of() then lets cancellation override that
 * ending, and tolerates decides whether the purpose still counts as done. The words and kind
 * travel along even when the run succeeded, serving as a warning or as the failure's text when the
 * output names nothing.
 */
#include "engine/rsync/RsyncVerdict.h"

namespace mv {

namespace {

// What an exit status says by itself, read once: the ending it makes, and the words and kind of a failure
// whose output names nothing.
struct StatusMeaning {
    RsyncVerdict::Ending ending = RsyncVerdict::Ending::failed;
    QString text;
    // Statuses given only two members below keep this unknown kind.
    FailureCause cause = FailureCause::unknown;
};

StatusMeaning meaningOf(const RsyncOutcome& outcome)
{
    using Ending = RsyncVerdict::Ending;
    switch (outcome.exitCode) {
    case 0:
        return { Ending::completed, {}, FailureCause::unknown };
    case 5:
        return { Ending::failed, QStringLiteral("rsync could not start the remote program (rsync code 5).") };
    case 10:
        return { Ending::failed, QStringLiteral("The connection to the server was lost (rsync code 10)."),
            FailureCause::connectionLost };
    case 11:
        return { Ending::failed, QStringLiteral("The destination ran out of space (rsync code 11)."),
            FailureCause::destinationFull };
    case 12:
        return { Ending::failed, QStringLiteral("A protocol error stopped the transfer (rsync code 12).") };
    case 20:
        return { Ending::failed, QStringLiteral("The transfer was interrupted (rsync code 20).") };
    case 23: {
        const RsyncFindings& found = outcome.findings;
        // Refused only when every counted error was a refusal: one other error or any type
        // conflict makes status 23 a failure. For example, 3 refusals and 1 other error give
        // failed, while 3 refusals alone give refused.
        const bool onlyRefusals = found.refusalCount > 0 && found.otherErrorCount == 0
            && found.typeConflictCount == 0 && found.typeConflicts.isEmpty();
        return { onlyRefusals ? Ending::refused : Ending::failed,
            QStringLiteral("Some files could not be transferred (rsync code 23)."),
            FailureCause::itemsNotCopied };
    }
    case 24:
        return { Ending::vanished, QStringLiteral("Some source files changed while copying.") };
    default:
        // Any other status is a failure, worded by the outcome itself.
        return { Ending::failed, outcome.exitCodeText() };
    }
}

bool tolerates(RsyncVerdict::Purpose purpose, RsyncVerdict::Ending ending)
{
    using Purpose = RsyncVerdict::Purpose;
    switch (ending) {
    case RsyncVerdict::Ending::completed:
        return true;
    case RsyncVerdict::Ending::vanished:
        // A mirror preview never tolerates a vanished ending, since it stands before deletions.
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
    StatusMeaning meaning = meaningOf(outcome);
    // Cancellation wins over any status, yet the status words and kind are still kept.
    const Ending ending = outcome.cancelled ? Ending::cancelled : meaning.ending;
    return { ending, tolerates(purpose, ending), { std::move(meaning.text), meaning.cause } };
}

} // namespace mv

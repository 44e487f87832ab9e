/*
 * Turns how one rsync run ended into a verdict for a given purpose. The run is first sorted into
 * an ending (cancelled, completed, vanished, refused or failed) from its cancel flag, exit code
 * and findings; the purpose then decides whether that ending is tolerated. A status sentence and a
 * failure cause are picked from the exit code alone, whatever the ending.
 */
#include "engine/RsyncVerdict.h"

namespace mv {

namespace {

RsyncVerdict::Ending endingOf(const RsyncOutcome& outcome)
{
    using Ending = RsyncVerdict::Ending;
    // The cancel flag wins over any exit code, so a cancelled run never counts as failed.
    if (outcome.cancelled)
        return Ending::cancelled;
    switch (outcome.exitCode) {
    case 0:
        return Ending::completed;
    case 24:
        return Ending::vanished;
    case 23: {
        const RsyncFindings& found = outcome.findings;
        // Code 23 counts as refused only when refusals are its sole findings: 3 refusals with no
        // other errors and no type conflicts is refused, while one type conflict beside them makes
        // it failed.
        const bool onlyRefusals = found.refusalCount > 0 && found.otherErrorCount == 0
            && found.typeConflictCount == 0 && found.typeConflicts.isEmpty();
        return onlyRefusals ? Ending::refused : Ending::failed;
    }
    default:
        return Ending::failed;
    }
}

bool tolerates(RsyncVerdict::Purpose purpose, RsyncVerdict::Ending ending)
{
    using Purpose = RsyncVerdict::Purpose;
    // Vanished files pass for a backup or a restore preview, and refusals for a backup or a
    // restore; cancelled and failed never pass.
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

QString statusTextOf(const RsyncOutcome& outcome)
{
    switch (outcome.exitCode) {
    case 5:
        return QStringLiteral("rsync could not start the remote program (rsync code 5).");
    case 10:
        return QStringLiteral("The connection to the server was lost (rsync code 10).");
    case 11:
        return QStringLiteral("The destination ran out of space (rsync code 11).");
    case 12:
        return QStringLiteral("A protocol error stopped the transfer (rsync code 12).");
    case 20:
        return QStringLiteral("The transfer was interrupted (rsync code 20).");
    case 23:
        return QStringLiteral("Some files could not be transferred (rsync code 23).");
    case 24:
        return QStringLiteral("Some source files changed while copying.");
    default:
        // Codes without a sentence of their own fall back to the outcome's own text for its exit
        // code.
        return outcome.exitCodeText();
    }
}

FailureCause statusCauseOf(const RsyncOutcome& outcome)
{
    switch (outcome.exitCode) {
    case 10:
        return FailureCause::connectionLost;
    case 11:
        return FailureCause::destinationFull;
    case 23:
        return FailureCause::itemsNotCopied;
    default:
        return FailureCause::unknown;
    }
}

} // namespace

RsyncVerdict RsyncVerdict::of(const RsyncOutcome& outcome, Purpose purpose)
{
    const Ending ending = endingOf(outcome);
    // Text and cause come from the exit code even when the ending is tolerated, so a code 24
    // backup still carries its sentence.
    return { ending, tolerates(purpose, ending), statusTextOf(outcome), statusCauseOf(outcome) };
}

} // namespace mv

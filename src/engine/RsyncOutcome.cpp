#include "engine/RsyncOutcome.h"

namespace mv {

QString RsyncOutcome::exitCodeText() const
{
    return QStringLiteral("rsync exited with code %1.").arg(exitCode);
}

QString RsyncOutcome::firstError() const
{
    return errors.value(0, exitCodeText());
}

bool RsyncOutcome::onlyRefused() const
{
    return exitCode == 23 && !cancelled && refusalCount > 0 && otherErrorCount == 0 && typeConflictCount == 0
        && typeConflicts.isEmpty();
}

} // namespace mv

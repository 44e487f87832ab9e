/*
 * Derives an rsync run's fallback error text and the files and bytes it actually stored from the
 * findings its output left.
 */
#include "engine/RsyncOutcome.h"

#include <algorithm>

namespace mv {

QString RsyncOutcome::exitCodeText() const
{
    return QStringLiteral("rsync exited with code %1.").arg(exitCode);
}

QString RsyncOutcome::firstError() const
{
    // An empty error list falls back to the exit-code sentence, so the answer is never empty.
    return findings.errors.value(0, exitCodeText());
}

qint64 RsyncOutcome::filesStored() const
{
    // When a write stopped at a named file, only the files before it count, capped by rsync's
    // transferred count and less those lost or unsent before it: 10 before, 12 transferred and 1
    // lost gives 9. Both paths clamp at 0.
    if (const std::optional<RsyncStoppedWrite>& stopped = findings.stoppedWrite; stopped && stopped->name) {
        const qint64 finished = std::min(stopped->filesBefore, findings.stats.filesTransferred);
        return std::max<qint64>(0, finished - stopped->lostBefore - stopped->unsentBefore);
    }
    return std::max<qint64>(0, findings.stats.filesTransferred - findings.lostFiles - findings.unsentFiles);
}

qint64 RsyncOutcome::bytesStored() const
{
    // The bytes likewise stop at those written before the stopped file, never above rsync's
    // transferred figure.
    if (const std::optional<RsyncStoppedWrite>& stopped = findings.stoppedWrite; stopped && stopped->name)
        return std::min(stopped->bytesBefore, findings.stats.transferredBytes);
    return findings.stats.transferredBytes;
}

} // namespace mv

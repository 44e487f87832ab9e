#include "engine/rsync/RsyncOutcome.h"

#include <algorithm>

namespace mv {

QString RsyncOutcome::exitCodeText() const
{
    return QStringLiteral("rsync exited with code %1.").arg(exitCode);
}

QString RsyncOutcome::firstError() const
{
    return findings.errors.value(0, exitCodeText());
}

qint64 RsyncOutcome::filesStored() const
{
    if (const std::optional<RsyncStoppedWrite>& stopped = findings.stoppedWrite; stopped && stopped->name) {
        const qint64 finished = std::min(stopped->filesBefore, findings.stats.filesTransferred);
        return std::max<qint64>(0, finished - stopped->lostBefore - stopped->unsentBefore);
    }
    // Without the statistics block the count is the progress lines', which may or may not hold a file whose
    // write failed: none is taken off.
    const qint64 lost = findings.sawStatistics ? findings.lostFiles : 0;
    return std::max<qint64>(0, findings.stats.filesTransferred - lost - findings.unsentFiles);
}

qint64 RsyncOutcome::bytesStored() const
{
    if (const std::optional<RsyncStoppedWrite>& stopped = findings.stoppedWrite; stopped && stopped->name)
        return std::min(stopped->bytesBefore, findings.stats.transferredBytes);
    return findings.stats.transferredBytes;
}

} // namespace mv

#include "engine/RsyncOutcome.h"

#include <algorithm>

namespace mv {

QString RsyncOutcome::exitCodeText() const
{
    return QStringLiteral("rsync exited with code %1.").arg(exitCode);
}

QString RsyncOutcome::firstError() const
{
    return errors.value(0, exitCodeText());
}

qint64 RsyncOutcome::filesStored() const
{
    return std::max<qint64>(0, stats.filesTransferred - lostFiles - unsentFiles);
}

} // namespace mv

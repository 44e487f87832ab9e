#include "ui/models/settings/RsyncVersionProbe.h"

#include "engine/plan/PlanBuilder.h"
#include "platform/WorkerPool.h"

namespace mv::RsyncVersionProbe {

std::optional<QString> executableFor(const AppSettings& settings)
{
    return PlanBuilder::resolveRsyncExecutable(settings);
}

QFuture<std::optional<RsyncVersion>> read(const QString& executable, std::chrono::milliseconds timeout)
{
    return WorkerPool::run([executable, timeout] { return RsyncSupport::detect(executable, timeout); });
}

QFuture<std::optional<QString>> start(
    const std::optional<QString>& executable, std::chrono::milliseconds timeout)
{
    if (!executable)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Worded on the worker: Qt 6.4 may run a continuation twice when its future finishes as it is attached.
    return WorkerPool::run([executable = *executable, timeout] {
        const std::optional<RsyncVersion> version = RsyncSupport::detect(executable, timeout);
        return version ? std::optional(QStringLiteral("v") + version->description()) : std::nullopt;
    });
}

} // namespace mv::RsyncVersionProbe

#include "engine/RestoreTransfer.h"

#include "engine/RestoreService.h"
#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <expected>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// What an item needs before rsync starts, found on the thread pool: a share that stalls must not hold
// the main thread.
struct Prepared {
    QStringList arguments;
};

QCoro::Task<std::expected<Prepared, QString>> prepare(RestoreItem item, bool overwriteExisting)
{
    QFuture<std::expected<Prepared, QString>> preparing = QtConcurrent::run(
        &WorkerPool::instance(), [item, overwriteExisting]() -> std::expected<Prepared, QString> {
            // The folders an item several levels deep goes into may not exist yet in a chosen folder.
            if (const auto problem = RestoreService::createTargetFolders(item))
                return std::unexpected(problem->description());
            return Prepared { RestoreService::arguments(item, overwriteExisting) };
        });
    co_return co_await preparing;
}

} // namespace

RestoreTransfer::RestoreTransfer(const RestorePlan& plan, RestoreItem item, QString logPath, Clock& clock)
    : m_item(std::move(item))
    , m_overwriteExisting(plan.request.overwriteExisting)
    , m_logPath(std::move(logPath))
    , m_clock(clock)
{
    m_plan.jobID = plan.request.jobID;
    m_plan.jobName = plan.request.jobName + QStringLiteral(" restore");
    m_plan.destinationID = plan.request.destinationID;
    m_plan.destinationName = plan.request.destinationName;
    m_plan.sourcePath = m_item.sourcePath;
    m_plan.targetPath = m_item.receivingFolder();
    m_plan.mode = BackupMode::incremental;
    m_plan.destinationKind = DestinationKind::local;
    m_plan.executable = plan.executable;
    m_plan.environment = plan.environment;
}

QCoro::Task<TransferOutcome> RestoreTransfer::run(TransferListener& listener)
{
    auto preparing = prepare(m_item, m_overwriteExisting);
    const std::expected<Prepared, QString> prepared = co_await preparing;
    TransferOutcome unstarted;
    if (!prepared) {
        unstarted.failure = prepared.error();
        co_return unstarted;
    }
    if (m_cancelled) {
        unstarted.cancelled = true;
        co_return unstarted;
    }
    m_plan.arguments = prepared->arguments;
    m_rsync.emplace(m_plan, m_logPath, m_clock);
    auto copying = m_rsync->run(listener);
    co_return co_await copying;
}

bool RestoreTransfer::cancel()
{
    m_cancelled = true;
    return m_rsync && m_rsync->cancel();
}

} // namespace mv

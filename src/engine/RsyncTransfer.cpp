#include "engine/RsyncTransfer.h"

#include "engine/PartialFolder.h"
#include "model/AppPaths.h"
#include "platform/DescribedError.h"
#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The partial folder is made and tidied on the thread pool: a share that stalls must not hold the main
// thread.
QCoro::Task<std::optional<QString>> preparePartialFolder(RunPlan plan)
{
    if (plan.targetIsRemote)
        co_return std::nullopt;
    QFuture<std::optional<QString>> preparing
        = QtConcurrent::run(&WorkerPool::instance(), [plan]() -> std::optional<QString> {
              try {
                  PartialFolder::prepare(plan);
                  return std::nullopt;
              } catch (const std::exception&) {
                  return describeError(std::current_exception());
              }
          });
    co_return co_await preparing;
}

QCoro::Task<> tidyPartialFolder(RunPlan plan, bool succeeded)
{
    if (plan.targetIsRemote)
        co_return;
    QFuture<void> tidying = QtConcurrent::run(
        &WorkerPool::instance(), [plan, succeeded] { PartialFolder::tidy(plan, succeeded); });
    co_await tidying;
}

RsyncOutcome unstarted(const QString& error, const QString& logPath)
{
    RsyncOutcome outcome;
    outcome.exitCode = -1;
    outcome.errors = { error };
    outcome.logPath = logPath;
    return outcome;
}

} // namespace

RsyncTransfer::RsyncTransfer(RunPlan plan, QString logPath, Clock& clock)
    : m_plan(std::move(plan))
    , m_logPath(std::move(logPath))
    , m_controller(clock)
{
    m_controller.recordChildrenIn(AppPaths::supportDirectory());
}

QCoro::Task<RsyncOutcome> RsyncTransfer::run(TransferListener& listener)
{
    // The listener outlives the run: the caller keeps it until this task has returned.
    auto onEvent = [&listener](const RsyncEvent& event) {
        if (event.sample)
            listener.sampled(*event.sample);
        else if (event.transferredName)
            listener.transferred(*event.transferredName);
    };
    auto preparing = preparePartialFolder(m_plan);
    if (const std::optional<QString> error = co_await preparing)
        co_return unstarted(*error, m_logPath);
    auto running = m_controller.tryRun(m_plan, m_logPath, onEvent, [&listener] { listener.started(); });
    auto result = co_await running;
    const bool succeeded = result && !result->cancelled && (result->exitCode == 0 || result->exitCode == 24);
    auto tidying = tidyPartialFolder(m_plan, succeeded);
    co_await tidying;
    if (result)
        co_return std::move(*result);
    co_return unstarted(result.error().description(), m_logPath);
}

} // namespace mv

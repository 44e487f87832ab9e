#include "google/LaneCall.h"

#include "google/UploadControl.h"
#include "platform/WhenFinished.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace mv {

void LaneCallWait::finish()
{
    end(false);
}

void LaneCallWait::cancel()
{
    // From the main thread's loop, whoever cancels: the waiting run never runs in the caller's code.
    QMetaObject::invokeMethod(
        this, [this] { end(true); }, Qt::QueuedConnection);
}

void LaneCallWait::end(bool cancelled)
{
    if (m_over)
        return;
    m_over = true;
    m_cancelled = cancelled;
    Q_EMIT over();
}

namespace detail {

QCoro::Task<bool> finishedBeforeCancel(QFuture<void> call, UploadControl* control)
{
    if (!control) {
        co_await call;
        co_return true;
    }
    const auto wait = std::make_shared<LaneCallWait>();
    // Cancelled at once when the run was cancelled already.
    control->setCurrentTask(wait);
    whenFinished(call, wait.get(), [raw = wait.get()](const QFuture<void>&) { raw->finish(); });
    if (!wait->isOver()) {
        auto ending = qCoro(wait.get(), &LaneCallWait::over);
        co_await ending;
    }
    co_return !wait->isCancelled();
}

} // namespace detail

} // namespace mv

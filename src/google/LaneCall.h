#pragma once

#include "google/GoogleDriveError.h"
#include "google/TransferTask.h"
#include "google/UploadControl.h"
#include "platform/VolumeLane.h"

#include <QFuture>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace mv {

// One wait of a run on a call of its volume lane, as the run's controller stops it: a cancel ends the wait
// at once, whatever the call does. A pause leaves it: the call takes nothing from Drive. Lives on the main
// thread; its controls may come from any thread.
class LaneCallWait final : public QObject, public TransferTask {
    Q_OBJECT
public:
    bool isOver() const { return m_over; }
    bool isCancelled() const { return m_cancelled; }
    // The call finished.
    void finish();

    void suspend() override { }
    void resume() override { }
    void cancel() override;

Q_SIGNALS:
    void over();

private:
    void end(bool cancelled);

    bool m_over = false;
    bool m_cancelled = false;
};

namespace detail {
// Resumes once `call` finished or the run of `control` was cancelled, whichever came first: whether the
// call finished.
QCoro::Task<bool> finishedBeforeCancel(QFuture<void> call, UploadControl* control);
} // namespace detail

// The answer of a call that a run made on its volume lane. A share that stops answering holds the call as
// long as it hangs; a cancel of the run meanwhile throws GoogleDriveError::cancelled() at once, and the call
// ends on its worker with nobody to answer (what it holds, it holds by shared ownership). Without `control`,
// the answer whenever it comes.
template <typename T>
QCoro::Task<VolumeAnswer<T>> laneAnswer(QFuture<VolumeAnswer<T>> call, UploadControl* control)
{
    // A piece read ahead is often there already: taken without a turn of the event loop.
    if (call.isFinished() && !(control && control->cancelled()))
        co_return call.result();
    auto waiting = detail::finishedBeforeCancel(QFuture<void>(call), control);
    const bool finished = co_await waiting;
    if (!finished)
        throw GoogleDriveError::cancelled();
    co_return call.result();
}

} // namespace mv

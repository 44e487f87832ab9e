/*
 * Records pause, resume and cancel under one lock and passes each to every registered transfer
 * still alive, calling the transfers only after the lock is released. A new registration gets the
 * current flags applied, and stateChanged wakes a run waiting in waitWhilePaused.
 */
#include "drive/GoogleDriveRunController.h"

namespace mv {

void GoogleDriveRunController::setCurrentTask(std::shared_ptr<TransferTask> task)
{
    bool cancelled = false;
    bool paused = false;
    {
        const QMutexLocker locker(&m_lock);
        m_task = task;
        // Expired entries are pruned at each registration, so the list holds only transfers their
        // uploads still keep, plus this one.
        m_tasks.removeIf([](const std::weak_ptr<TransferTask>& each) { return each.expired(); });
        m_tasks.append(task);
        // The flags are read in the same locked step that adds the task, so a pause or cancel
        // either finds it in the list or is seen here.
        cancelled = m_cancelled;
        paused = m_paused;
    }
    // A null task is stored, but nothing is acted on.
    if (!task)
        return;
    if (cancelled)
        task->cancel();
    else if (paused)
        task->suspend();
}

QList<std::shared_ptr<TransferTask>> GoogleDriveRunController::liveTasks()
{
    // Called with m_lock held by pause, resume and cancel; the strong references it returns keep
    // each transfer alive while it is called outside the lock.
    QList<std::shared_ptr<TransferTask>> live;
    for (const std::weak_ptr<TransferTask>& each : std::as_const(m_tasks)) {
        if (std::shared_ptr<TransferTask> task = each.lock())
            live.append(std::move(task));
    }
    return live;
}

bool GoogleDriveRunController::pause()
{
    QList<std::shared_ptr<TransferTask>> tasks;
    {
        const QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return false;
        m_paused = true;
        tasks = liveTasks();
    }
    for (const std::shared_ptr<TransferTask>& task : tasks)
        task->suspend();
    Q_EMIT stateChanged();
    return true;
}

bool GoogleDriveRunController::resume()
{
    QList<std::shared_ptr<TransferTask>> tasks;
    {
        const QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return false;
        m_paused = false;
        tasks = liveTasks();
    }
    for (const std::shared_ptr<TransferTask>& task : tasks)
        task->resume();
    Q_EMIT stateChanged();
    return true;
}

bool GoogleDriveRunController::cancel()
{
    QList<std::shared_ptr<TransferTask>> tasks;
    bool wasPaused = false;
    {
        const QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return false;
        wasPaused = m_paused;
        m_cancelled = true;
        m_paused = false;
        tasks = liveTasks();
    }
    for (const std::shared_ptr<TransferTask>& task : tasks) {
        // A suspended transfer would not notice its cancellation until it was resumed.
        if (wasPaused)
            task->resume();
        task->cancel();
    }
    Q_EMIT stateChanged();
    return true;
}

bool GoogleDriveRunController::cancelled() const
{
    const QMutexLocker locker(&m_lock);
    return m_cancelled;
}

bool GoogleDriveRunController::paused() const
{
    const QMutexLocker locker(&m_lock);
    return m_paused;
}

QCoro::Task<> GoogleDriveRunController::waitWhilePaused(Clock& clock)
{
    // cancel() clears the paused flag, so a cancelled run ends the wait too.
    while (paused()) {
        // A new Sleep each pass, and the connection ends with it, so a wake reaches only the
        // current step. A resume 40 ms into a 150 ms step wakes it early, and the loop then finds
        // paused() false.
        Sleep step(clock, pausePoll);
        // Queued: the caller of resume() or cancel() never runs the waiting run's code itself.
        connect(this, &GoogleDriveRunController::stateChanged, &step, &Sleep::wake, Qt::QueuedConnection);
        QCoro::Task<> waiting = step.wait();
        co_await waiting;
    }
}

} // namespace mv

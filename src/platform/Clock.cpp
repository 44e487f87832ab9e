/*
 * Supplies the real clock behind the Clock seam: UTC wall time, a monotonic reading, and alarms
 * built on single-shot precise QTimers. Sleep wraps one alarm so its wait can end early through
 * wake(), and sleepFor suspends a coroutine on a Sleep of its own.
 */
#include "platform/Clock.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace mv {

namespace {

class TimerAlarm final : public ClockAlarm {
public:
    TimerAlarm(std::chrono::milliseconds delay, std::function<void()> fire)
        : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        m_timer->start(delay);
    }
    void cancel() override { m_timer->stop(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds steady() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    std::shared_ptr<ClockAlarm> after(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_shared<TimerAlarm>(delay, std::move(fire));
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

Sleep::Sleep(Clock& clock, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent)
{
    // The QPointer makes a firing after the Sleep is gone do nothing instead of touching a
    // destroyed object.
    m_alarm = clock.after(delay, [self = QPointer<Sleep>(this)] {
        if (self)
            self->wake();
    });
}

void Sleep::wake()
{
    // The alarm and a manual wake may both arrive; only the first emits finished.
    if (m_finished)
        return;
    m_finished = true;
    if (m_alarm)
        m_alarm->cancel();
    Q_EMIT finished();
}

QCoro::Task<> Sleep::wait()
{
    // Checked first because finished was already emitted and would never be seen again.
    if (m_finished)
        co_return;
    auto finishedSignal = qCoro(this, &Sleep::finished);
    co_await finishedSignal;
}

QCoro::Task<> sleepFor(Clock& clock, std::chrono::milliseconds delay)
{
    // Lives in the coroutine frame, so it stays alive until the wait resumes.
    Sleep sleep(clock, delay);
    QCoro::Task<> waiting = sleep.wait();
    co_await waiting;
}

} // namespace mv

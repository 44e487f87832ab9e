/*
 * Runs one shared timer for two kinds of work. The first is FrameRefresh objects, each queued once
 * and run on the next tick. The second is repaint connections to frame(), counted in m_repainted.
 * Each tick runs the refreshes queued before it and then emits frame(). runOrStop() starts or
 * stops the timer after every change to the count or the queue. Each repaintEachFrame() call must
 * be matched by one stopRepainting(), or the count stays up and the timer keeps running.
 */
#include "ui/kit/FrameClock.h"

#include "ui/kit/FrameRefresh.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace mv {

FrameClock* FrameClock::instance()
{
    // Made with the application and gone with it.
    static QPointer<FrameClock> clock;
    // The clock is created lazily with the application as its parent; the QPointer turns null when
    // the application deletes it.
    if (!clock && QCoreApplication::instance())
        clock = new FrameClock(QCoreApplication::instance());
    return clock;
}

FrameClock::FrameClock(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
}

QMetaObject::Connection FrameClock::repaintEachFrame(QWidget* widget, std::function<void()> repaint)
{
    ++m_repainted;
    runOrStop();
    // qOverload picks the update() that takes no arguments, since QWidget::update is overloaded.
    if (!repaint)
        return connect(this, &FrameClock::frame, widget, qOverload<>(&QWidget::update));
    return connect(this, &FrameClock::frame, widget, std::move(repaint));
}

void FrameClock::stopRepainting(const QMetaObject::Connection& connection)
{
    disconnect(connection);
    --m_repainted;
    runOrStop();
}

void FrameClock::schedule(FrameRefresh& refresh)
{
    if (m_waiting.contains(&refresh))
        return;
    m_waiting.append(&refresh);
    runOrStop();
}

void FrameClock::unschedule(FrameRefresh& refresh)
{
    m_waiting.removeOne(&refresh);
    // One refresh of this frame may delete the view of another that is still to run.
    if (const qsizetype at = m_running.indexOf(&refresh); at >= 0)
        m_running[at] = nullptr;
    runOrStop();
}

void FrameClock::tick()
{
    // The queue is taken whole, so a refresh requested while this frame runs lands in the new
    // m_waiting and waits for the next tick. Entries set to null by unschedule() are skipped.
    m_running = std::exchange(m_waiting, {});
    for (qsizetype i = 0; i < m_running.size(); ++i) {
        if (FrameRefresh* refresh = m_running[i])
            refresh->run();
    }
    m_running.clear();
    Q_EMIT frame();
    // If a refresh asked again during this frame, the timer keeps running.
    runOrStop();
}

void FrameClock::runOrStop()
{
    const bool wanted = m_repainted > 0 || !m_waiting.isEmpty();
    if (wanted && !m_timer.isActive())
        m_timer.start();
    else if (!wanted && m_timer.isActive())
        m_timer.stop();
}

} // namespace mv

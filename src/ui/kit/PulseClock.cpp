#include "ui/kit/PulseClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mv {

namespace {

int pulses = 0;

// The one timer, made with the application and gone with it; it runs while a pulse does.
QPointer<QTimer>& frames()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(PulseClock::frame);
    }
    return timer;
}

} // namespace

PulseClock::~PulseClock()
{
    stop();
}

void PulseClock::start(QWidget* widget)
{
    QTimer* timer = frames();
    if (m_frames || !timer)
        return;
    m_since.start();
    m_frames = QObject::connect(timer, &QTimer::timeout, widget, qOverload<>(&QWidget::update));
    if (pulses++ == 0)
        timer->start();
}

void PulseClock::stop()
{
    if (!m_frames)
        return;
    QObject::disconnect(m_frames);
    m_frames = {};
    if (--pulses == 0 && frames())
        frames()->stop();
}

qreal PulseClock::phase(std::chrono::milliseconds cycle) const
{
    if (!m_frames)
        return 0;
    return qreal(m_since.elapsed() % cycle.count()) / qreal(cycle.count());
}

} // namespace mv

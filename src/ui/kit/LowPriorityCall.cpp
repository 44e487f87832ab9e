#include "ui/kit/LowPriorityCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace mv {

namespace {
const QEvent::Type callEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

LowPriorityCall::LowPriorityCall(QObject* context, std::function<void()> work)
    : QObject(context)
    , m_work(std::move(work))
{
}

void LowPriorityCall::post(QObject* context, std::function<void()> work, std::chrono::milliseconds pause)
{
    auto* call = new LowPriorityCall(context, std::move(work));
    if (pause.count() > 0)
        QTimer::singleShot(pause, call, &LowPriorityCall::postEvent);
    else
        call->postEvent();
}

void LowPriorityCall::postEvent()
{
    // Events of a lower priority wait behind every normal one, including those posted after them.
    QCoreApplication::postEvent(this, new QEvent(callEvent), Qt::LowEventPriority);
}

bool LowPriorityCall::event(QEvent* event)
{
    if (event->type() != callEvent)
        return QObject::event(event);
    // Let go of the context first: the work may delete it, which would delete this call in its own event.
    setParent(nullptr);
    deleteLater();
    const std::function<void()> work = std::move(m_work);
    work();
    return true;
}

} // namespace mv

#pragma once

#include <QObject>

#include <functional>

namespace mv {

// Work run in a later turn of the event loop, after every event already waiting: input, paints and the
// accessibility bus's questions. A view that builds in steps posts each later step this way, so that what a
// person or a screen reader asked meanwhile is answered between the steps rather than after all of them. The
// work is dropped with `context`.
class LowPriorityCall final : public QObject {
public:
    static void post(QObject* context, std::function<void()> work);

protected:
    bool event(QEvent* event) override;

private:
    LowPriorityCall(QObject* context, std::function<void()> work);

    std::function<void()> m_work;
};

} // namespace mv

#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace mv {

// Work run in a later turn of the event loop, after every event already waiting: input, paints and the
// accessibility bus's questions. A view that builds in steps posts each later step this way, so that what a
// person or a screen reader asked meanwhile is answered between the steps rather than after all of them.
// With a pause, the step also leaves the cores to the display server and the buses for that long first: on
// two cores, a question answered between two steps may not even have arrived yet. The work is dropped with
// `context`.
class LowPriorityCall final : public QObject {
public:
    // A frame at 60 Hz: a pause between steps that nobody sees.
    static constexpr std::chrono::milliseconds frame { 16 };

    static void post(QObject* context, std::function<void()> work,
        std::chrono::milliseconds pause = std::chrono::milliseconds(0));

protected:
    bool event(QEvent* event) override;

private:
    LowPriorityCall(QObject* context, std::function<void()> work);
    void postEvent();

    std::function<void()> m_work;
};

} // namespace mv

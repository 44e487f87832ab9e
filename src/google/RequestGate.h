#pragma once

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>

namespace mv {

// Decides when an upload request may go out beside the requests already out. With none out it goes at
// once; beside others it waits until one of them ends or the oldest has been out for `patience`. A server
// that answers sooner (one on this machine or close by) gains nothing from several requests at once and
// spends more on each, switching between them; over a slow link the answers take longer than that, and
// the requests soon go out together, each sharing the others' wait. Waiting requests go in the order they
// came. Used on one thread; it must outlive every turn it gave.
class RequestGate {
public:
    // Far below a round trip to Google, far above an answer from this machine.
    static constexpr std::chrono::milliseconds defaultPatience { 20 };

    // A request's right to be out; the gate lets the next one go when it is destroyed.
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        ~Turn();

    private:
        friend class RequestGate;
        Turn(RequestGate* gate, std::uint64_t id);

        RequestGate* m_gate;
        std::uint64_t m_id;
    };

    // What a request awaits for its turn; it resumes with the turn. It may be copied before it is awaited
    // (GCC 12 copies what co_await is given), never after.
    class Entering {
    public:
        explicit Entering(RequestGate& gate);

        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        Turn await_resume() noexcept;

    private:
        friend class RequestGate;

        RequestGate* m_gate;
        std::coroutine_handle<> m_waiter;
        std::uint64_t m_id = 0;
    };

    explicit RequestGate(std::chrono::milliseconds patience = defaultPatience);
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    Entering enter() { return Entering(*this); }

private:
    using Instant = std::chrono::steady_clock::time_point;
    struct Out {
        std::uint64_t id;
        Instant since;
    };

    bool mayGo(Instant now) const;
    std::uint64_t admit(Instant now);
    void leave(std::uint64_t id);
    // Lets every waiting request go whose turn has come, then sets the timer for the next one.
    void letWaitingGo();
    // Sets the timer for when the oldest request out has been out for the patience.
    void waitForPatience();

    std::chrono::milliseconds m_patience;
    std::deque<Out> m_out; // oldest first
    std::deque<Entering*> m_waiting;
    std::uint64_t m_lastID = 0;
    QTimer m_timer;
};

} // namespace mv

#pragma once

#include <QTimer>

#include <array>
#include <chrono>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace mv {

// Decides when an upload request may go out beside the requests already out. A server that answers
// quicker than `quick` (one on this machine) gains nothing from several requests at once and spends more
// on each, switching between them: while the quickest of its last answers came that soon, a request
// beside others waits until one of them ends or the oldest has been out for `patience`. A server that
// answers later (Google, across a network) gets every request at once, each sharing the others' wait, as
// does a server not heard from yet. Waiting requests go in the order they came. Used on one thread; it must
// outlive every turn it gave.
class RequestGate {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Now = std::function<Instant()>;

    // Far above an answer from this machine, far below one from Google across a network.
    static constexpr std::chrono::milliseconds defaultQuick { 5 };
    // How long a request waits beside one out longer than the server usually takes.
    static constexpr std::chrono::milliseconds defaultPatience { 20 };
    // How many of the last answers speak for the server: the quickest of them is its time without the
    // others' requests in the way.
    static constexpr std::size_t answersHeard = 8;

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

    // `now` tells the time answers are measured by; the patience is waited on a timer.
    explicit RequestGate(std::chrono::milliseconds quick = defaultQuick,
        std::chrono::milliseconds patience = defaultPatience, Now now = &std::chrono::steady_clock::now);
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    Entering enter() { return Entering(*this); }

private:
    using Duration = std::chrono::steady_clock::duration;
    struct Out {
        std::uint64_t id;
        Instant since;
    };

    bool answersQuickly() const;
    bool mayGo(Instant now) const;
    std::uint64_t admit(Instant now);
    void leave(std::uint64_t id);
    // Lets every waiting request go whose turn has come, then sets the timer for the next one.
    void letWaitingGo();
    // Sets the timer for when the oldest request out has been out for the patience.
    void waitForPatience();

    std::chrono::milliseconds m_quick;
    std::chrono::milliseconds m_patience;
    Now m_now;
    std::deque<Out> m_out; // oldest first
    std::deque<Entering*> m_waiting;
    std::array<Duration, answersHeard> m_answers {}; // how long the last requests were out, in turn
    std::size_t m_answered = 0;
    std::uint64_t m_lastID = 0;
    QTimer m_timer;
};

} // namespace mv

#include "google/RequestGate.h"

#include <algorithm>
#include <utility>

namespace mv {

RequestGate::Turn::Turn(RequestGate* gate, std::uint64_t id)
    : m_gate(gate)
    , m_id(id)
{
}

RequestGate::Turn::Turn(Turn&& other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr))
    , m_id(other.m_id)
{
}

RequestGate::Turn::~Turn()
{
    if (m_gate)
        m_gate->leave(m_id);
}

RequestGate::Entering::Entering(RequestGate& gate)
    : m_gate(&gate)
{
}

bool RequestGate::Entering::await_ready()
{
    const Instant now = m_gate->m_now();
    if (!m_gate->m_waiting.empty() || !m_gate->mayGo(now))
        return false;
    m_id = m_gate->admit(now);
    return true;
}

void RequestGate::Entering::await_suspend(std::coroutine_handle<> waiter)
{
    m_waiter = waiter;
    m_gate->m_waiting.push_back(this);
    // Let go later, never from here: a request let go may end at once, and with it whatever owns the gate.
    m_gate->waitForPatience();
}

RequestGate::Turn RequestGate::Entering::await_resume() noexcept
{
    return Turn(m_gate, m_id);
}

RequestGate::RequestGate(std::chrono::milliseconds quick, std::chrono::milliseconds patience, Now now)
    : m_quick(quick)
    , m_patience(patience)
    , m_now(std::move(now))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { letWaitingGo(); });
}

bool RequestGate::answersQuickly() const
{
    const auto heard = m_answers.begin() + std::ptrdiff_t(std::min(m_answered, answersHeard));
    return heard != m_answers.begin() && *std::min_element(m_answers.begin(), heard) < m_quick;
}

bool RequestGate::mayGo(Instant now) const
{
    return m_out.empty() || !answersQuickly() || now - m_out.front().since >= m_patience;
}

std::uint64_t RequestGate::admit(Instant now)
{
    m_out.push_back({ ++m_lastID, now });
    return m_lastID;
}

void RequestGate::leave(std::uint64_t id)
{
    const auto out = std::find_if(m_out.begin(), m_out.end(), [id](const Out& out) { return out.id == id; });
    if (out != m_out.end()) {
        m_answers[m_answered++ % answersHeard] = m_now() - out->since;
        m_out.erase(out);
    }
    // The next request goes from inside this one's end rather than from the event loop, where the server
    // would wait a turn of it for nothing.
    letWaitingGo();
}

void RequestGate::letWaitingGo()
{
    // A request let go here runs until it is out, and may come back here when it ends at once: each round
    // looks afresh.
    while (!m_waiting.empty() && mayGo(m_now())) {
        Entering* const next = m_waiting.front();
        m_waiting.pop_front();
        next->m_id = admit(m_now());
        next->m_waiter.resume();
    }
    if (m_waiting.empty())
        m_timer.stop();
    else
        waitForPatience();
}

void RequestGate::waitForPatience()
{
    // Requests wait only while another is out.
    const auto left = m_patience - (m_now() - m_out.front().since);
    m_timer.start(std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0)));
}

} // namespace mv

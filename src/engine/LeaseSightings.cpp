/*
 * Decides when a lease mark found at a place may be treated as stale and removed. A mark is stale
 * at once when its writer has ended. It is also stale at once when it belongs to this instance on
 * this computer and names a hold that noteHeld no longer lists. Otherwise the exact content has to
 * stay unchanged for staleAfter. One mutex guards both the held holds and the sightings kept per
 * place.
 */
#include "engine/LeaseSightings.h"

#include "engine/LeaseFile.h"

namespace mv {

bool LeaseSightings::isStale(const QString& place, const QByteArray& content, const WriterIdentity& self,
    std::chrono::milliseconds now)
{
    const std::optional<LeaseFile::Holder> holder = LeaseFile::parse(content);
    // hasEnded is asked before the lock is taken, so that check does not hold up other threads.
    if (holder && holder->writer().hasEnded(self))
        return true;
    const std::lock_guard lock(m_mutex);
    if (holder && holder->instance == self.instance && holder->computerID == self.computerID
        && !m_held.contains(holder->hold))
        return true;
    const auto seen = m_seen.constFind(place);
    // A new place, or content that differs from what was last seen, restarts the clock at now. A
    // living writer's new beat changes the content, so its mark never turns stale this way.
    if (seen == m_seen.cend() || seen->content != content) {
        m_seen.insert(place, Sighting { content, now });
        return false;
    }
    // The same bytes seen at time T are stale from T + staleAfter onwards.
    return now - seen->since >= staleAfter;
}

void LeaseSightings::noteHeld(const QString& hold, bool held)
{
    const std::lock_guard lock(m_mutex);
    if (held)
        m_held.insert(hold);
    else
        m_held.remove(hold);
}

void LeaseSightings::forget(const QString& place)
{
    const std::lock_guard lock(m_mutex);
    // Dropping a place's sighting means the next look at it starts timing afresh.
    m_seen.remove(place);
}

} // namespace mv

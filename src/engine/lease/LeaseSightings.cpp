/*
 * Decides whether another writer's mark may be taken over, checking in order. A mark whose writer
 * has ended is stale. So is one from this launch's own instance and computer whose token no
 * running take holds. Otherwise, a mark is stale when the same content has been seen at the same
 * place for staleAfter. noteHeld keeps the set of held tokens, and forget clears a place's
 * sighting after a takeover, so the next mark found there starts its own count.
 */
#include "engine/lease/LeaseSightings.h"

#include "engine/lease/LeaseFile.h"

namespace mv {

bool LeaseSightings::isStale(const QString& place, const QByteArray& content, const WriterIdentity& self,
    std::chrono::milliseconds now)
{
    const std::optional<LeaseFile::Record> record = LeaseFile::parse(content);
    // Parsing and this check need no lock. A mark that cannot be parsed can only become stale
    // through the bound.
    if (record && record->writer.hasEnded(self))
        return true;
    const std::lock_guard lock(m_mutex);
    if (record && record->writer.instance == self.instance && record->writer.computerID == self.computerID
        && !m_heldTokens.contains(record->token))
        return true;
    const auto seen = m_seen.constFind(place);
    // New or changed content restarts the count. Example: content first seen at 10 s and still the
    // same at 100 s gives 90 s, which is at least staleAfter, so the mark is stale.
    if (seen == m_seen.cend() || seen->content != content) {
        m_seen.insert(place, Sighting { content, now });
        return false;
    }
    return now - seen->since >= staleAfter;
}

void LeaseSightings::noteHeld(const QString& token, bool held)
{
    const std::lock_guard lock(m_mutex);
    if (held)
        m_heldTokens.insert(token);
    else
        m_heldTokens.remove(token);
}

void LeaseSightings::forget(const QString& place)
{
    const std::lock_guard lock(m_mutex);
    m_seen.remove(place);
}

} // namespace mv

/*
 * Feeds MD5 only bytes beyond m_counted, so overlaps count once and a jump ahead stops counting.
 */
#include "google/ReadDigest.h"

namespace mv {

void ReadDigest::add(qint64 offset, QByteArrayView bytes)
{
    if (m_gap || m_digest.isBroken())
        return;
    if (offset > m_counted) {
        m_gap = true;
        return;
    }
    const qint64 end = offset + bytes.size();
    if (end <= m_counted)
        return;
    // Offset 0 with 10 bytes after 6 were counted adds bytes 6 to 9.
    const QByteArrayView fresh = bytes.sliced(m_counted - offset);
    m_digest.add(fresh.data(), size_t(fresh.size()));
    m_counted = end;
}

std::optional<QString> ReadDigest::hex(qint64 size) const
{
    if (m_gap || m_counted != size)
        return std::nullopt;
    return m_digest.hex();
}

} // namespace mv

/*
 * Reduces each path to the MD5 digest of its UTF-8 text, split into two 64-bit halves; whether one
 * set covers another is decided by comparing these digests alone.
 */
#include "engine/run/DeletionSet.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace mv {

void DeletionSet::insert(const QString& path)
{
    const QByteArray hashed = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    Digest digest;
    std::memcpy(&digest.high, hashed.constData(), sizeof digest.high);
    std::memcpy(&digest.low, hashed.constData() + sizeof digest.high, sizeof digest.low);
    m_digests.insert(digest);
}

bool DeletionSet::covers(const DeletionSet& other) const
{
    // An empty `other` is covered by any set, an empty one included.
    return std::ranges::all_of(
        other.m_digests, [this](const Digest& digest) { return m_digests.contains(digest); });
}

} // namespace mv

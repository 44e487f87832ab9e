#pragma once

#include <QString>

#include <QtGlobal>

#include <unordered_set>

namespace mv {

// Every path one mirror preview would delete: what a confirmation of that preview covers. Each path is kept
// as a 128-bit digest, so that a preview of a million deletions stays a few tens of megabytes.
class DeletionSet {
public:
    void insert(const QString& path);
    // Whether every path of `other` is one of these.
    bool covers(const DeletionSet& other) const;
    qsizetype size() const { return qsizetype(m_digests.size()); }

    bool operator==(const DeletionSet&) const = default;

private:
    struct Digest {
        quint64 high = 0;
        quint64 low = 0;
        bool operator==(const Digest&) const = default;
    };
    struct DigestHash {
        std::size_t operator()(const Digest& digest) const { return std::size_t(digest.low); }
    };

    std::unordered_set<Digest, DigestHash> m_digests;
};

} // namespace mv

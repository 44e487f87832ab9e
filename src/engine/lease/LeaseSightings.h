#pragma once

#include "engine/run/WriterIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <mutex>

namespace mv {

// What this program saw of other writers' marks (LeaseFile), look after look, and whether one may be taken
// over. A mark's holder keeps it fresh by writing it again with its beat counted on; a mark whose content
// stayed the same for staleAfter, on this computer's steady clock, is stale. That is never judged by a
// clock of the computer that wrote the mark, nor by the file's times, which that computer's (or the
// server's) clock sets: two computers' clocks may be minutes or hours apart. A mark whose writer is known to
// have ended (WriterIdentity::hasEnded: its process, seen from this PID namespace on this computer's current
// boot, or one of an earlier boot) is stale at once; so is one of this program's own launch that none of its
// runs holds any more (a removal that failed). A copy of the program in a sandbox, whose process ids are
// not this namespace's, and an earlier version's mark, which names no namespace, are judged by the bound.
// Kept for the program's life and shared by its runs, so that looks of successive runs count alike.
// Thread-safe.
class LeaseSightings {
public:
    // Longer than a writer takes between refreshes of its mark: FolderLease::refreshInterval says how many
    // refreshes in a row a mark outlives.
    static constexpr std::chrono::seconds staleAfter { 90 };

    // Whether the mark `content` found at `place` (a folder's key) at `now` on the steady clock may be taken
    // over by `self`. A content seen for the first time, or changed since the last look, is fresh.
    bool isStale(const QString& place, const QByteArray& content, const WriterIdentity& self,
        std::chrono::milliseconds now);
    // The mark at `place` was taken over: a mark found there later is a new one.
    void forget(const QString& place);
    // A run of this program holds, or no longer holds, the mark of its take `token`.
    void noteHeld(const QString& token, bool held);

private:
    struct Sighting {
        QByteArray content;
        std::chrono::milliseconds since { 0 }; // when this content was first seen
    };

    std::mutex m_mutex;
    QHash<QString, Sighting> m_seen;
    QSet<QString> m_heldTokens; // the takes of this program's runs that hold their marks
};

} // namespace mv

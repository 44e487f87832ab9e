/*
 * Keeps, under one mutex, the paths restores hold (each with a count of holds) and the snapshots
 * taken for removal. hold() refuses when any of its paths overlaps a snapshot being removed, and
 * take() refuses when any held path overlaps the snapshot, so no path is ever held and taken at
 * once. Holds are counted per exact text, so each hold() needs a release() with the same paths.
 */
#include "coordination/SnapshotsInUse.h"

#include <algorithm>

namespace mv {

namespace {

bool within(const QString& inner, const QString& outer)
{
    // The slash keeps a sibling with a longer name apart: "/a/snap1" is not within "/a/snap",
    // while "/a/snap/x" is.
    return inner == outer || inner.startsWith(outer.endsWith(u'/') ? outer : outer + u'/');
}

bool overlap(const QString& a, const QString& b)
{
    return within(a, b) || within(b, a);
}

} // namespace

bool SnapshotsInUse::hold(const QStringList& paths)
{
    const QMutexLocker locked(&m_lock);
    for (const QString& path : paths) {
        if (std::any_of(m_removing.cbegin(), m_removing.cend(),
                [&path](const QString& snapshot) { return overlap(path, snapshot); }))
            return false;
    }
    for (const QString& path : paths)
        ++m_read[path];
    return true;
}

void SnapshotsInUse::release(const QStringList& paths)
{
    const QMutexLocker locked(&m_lock);
    for (const QString& path : paths) {
        const auto it = m_read.find(path);
        if (it != m_read.end() && --*it <= 0)
            m_read.erase(it);
    }
}

bool SnapshotsInUse::take(const QString& snapshot)
{
    const QMutexLocker locked(&m_lock);
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
        if (overlap(it.key(), snapshot))
            return false;
    }
    m_removing.insert(snapshot);
    return true;
}

void SnapshotsInUse::handBack(const QStringList& snapshots)
{
    const QMutexLocker locked(&m_lock);
    for (const QString& snapshot : snapshots)
        m_removing.remove(snapshot);
}

} // namespace mv

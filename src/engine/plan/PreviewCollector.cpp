/*
 * Records a dry run's reported paths under one lock that every method takes, so reader threads can
 * append while others read. Each getter returns its value as it stands under that lock.
 */
#include "engine/plan/PreviewCollector.h"

#include <QMutexLocker>

namespace mv {

void PreviewCollector::append(const QString& path)
{
    const QMutexLocker locker(&m_lock);
    // Counted before the limit check, so total() stays exact once keptLimit names are kept.
    ++m_total;
    if (m_keepsEvery)
        m_every.insert(path);
    if (m_deletions.size() < keptLimit)
        m_deletions.append(path);
}

QStringList PreviewCollector::deletions() const
{
    const QMutexLocker locker(&m_lock);
    return m_deletions;
}

qint64 PreviewCollector::total() const
{
    const QMutexLocker locker(&m_lock);
    return m_total;
}

DeletionSet PreviewCollector::every() const
{
    const QMutexLocker locker(&m_lock);
    return m_every;
}

} // namespace mv

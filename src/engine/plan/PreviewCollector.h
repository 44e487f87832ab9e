#pragma once

#include "engine/run/DeletionSet.h"

#include <QMutex>
#include <QString>
#include <QStringList>

namespace mv {

// The paths one dry run reports, filled from the run controller's reader threads: the first 200 are kept
// and every one is counted, so a huge report never grows memory by its names while its count stays exact
// (a mirror's keeps a digest of each besides).
class PreviewCollector {
public:
    static constexpr qsizetype keptLimit = 200;

    // `keepsEvery`: every path also goes into every(), for a mirror's confirmation.
    explicit PreviewCollector(bool keepsEvery = false)
        : m_keepsEvery(keepsEvery)
    {
    }

    // Counts `path` and keeps it while fewer than 200 are kept.
    void append(const QString& path);

    QStringList deletions() const;
    qint64 total() const;
    DeletionSet every() const;

private:
    mutable QMutex m_lock;
    QStringList m_deletions;
    qint64 m_total = 0;
    const bool m_keepsEvery;
    DeletionSet m_every;
};

} // namespace mv

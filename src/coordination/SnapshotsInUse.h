#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

namespace mv {

// What restores are reading, so that no run prunes a snapshot under them: a restore holds the paths it
// reads as a run holds the folder it writes. A prune takes each snapshot just before removing it, which only
// a snapshot no restore reads can be, and a restore cannot begin to read one being removed. Paths are
// normalised (PathValidation) and compared by their text: a held path inside a snapshot, or a snapshot
// inside a held path, holds that snapshot. Safe from any thread, as prunes run on the worker pool.
class SnapshotsInUse {
public:
    // Holds `paths` for a reader until release(paths); false, holding nothing, when one of them lies in or
    // holds a snapshot being removed.
    bool hold(const QStringList& paths);
    void release(const QStringList& paths);

    // Takes `snapshot` for its removal, until handBack(); false when a reader holds it.
    bool take(const QString& snapshot);
    void handBack(const QStringList& snapshots);

private:
    mutable QMutex m_lock;
    QHash<QString, int> m_read; // each held path and how many holds it has
    QSet<QString> m_removing;
};

} // namespace mv

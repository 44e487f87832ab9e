#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

namespace mv {

// The order in which a versioned destination's snapshots were finished, kept in a file beside them. Names
// are wall-clock times, which summer time and a clock set back repeat or put out of order, so which version
// is newer is told by this record, never by the names.
namespace SnapshotOrder {

// The record's file in a versioned destination folder: one snapshot name a line, the first finished first.
inline constexpr char recordFileName[] = ".marrowVale-finished";

// The lines of the record of `folder`, the first finished first (a name may stand more than once when it was
// edited by hand: it counts where it stands last); none when there is no record or it cannot be read. A
// link in the record's place is not followed.
QStringList read(const QString& folder);

// Records `name` as the snapshot of `folder` finished last, and drops the names `gone` says are no longer
// there. The record is replaced whole, never written through a link, and is on disk before this returns, so
// a power cut leaves the old record or the new one. Fails with why it could not be written.
std::expected<void, QString> append(
    const QString& folder, const QString& name, const std::function<bool(const QString&)>& gone);

} // namespace SnapshotOrder
} // namespace mv

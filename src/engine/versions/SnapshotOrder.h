#pragma once

#include <QString>
#include <QStringList>

#include <expected>

namespace mv {

// The order in which a versioned destination's snapshots were finished, kept in a file beside them. Names
// are wall-clock times, which summer time and a clock set back repeat or put out of order, so which version
// is newer is told by this record, never by the names. Whether a file at the record's name is the record is
// VersionsFolder's to judge.
namespace SnapshotOrder {

// The record's file in a versioned destination folder: one snapshot name a line, the first finished first.
inline constexpr char recordFileName[] = ".marrowVale-finished";
// Where a new record is written whole before it takes the record's place.
inline constexpr char partFileName[] = ".marrowVale-finished.new";

// The lines of the record open at `record`, the first finished first (a name may stand more than once when
// it was edited by hand: it counts where it stands last); none when it cannot be read.
QStringList read(int record);

// Makes `names` the record of the folder open at `folder`, the first finished first. The record is replaced
// whole, never written through a link, and is on disk before this returns, so a power cut leaves the old
// record or the new one. Fails with why it could not be written.
std::expected<void, QString> write(int folder, const QStringList& names);

} // namespace SnapshotOrder
} // namespace mv

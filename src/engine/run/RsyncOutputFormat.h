#pragma once

#include <QString>

// The options that make rsync print what RsyncOutputParser reads; every transfer the parser reads passes
// them, and the plans of backups, previews and restores put them in rsync's arguments.
namespace mv::RsyncOutputFormat {

inline const QString humanReadableOption = QStringLiteral("--human-readable");
inline const QString progressOption = QStringLiteral("--info=progress2,name0");
inline const QString nameLineOption = QStringLiteral("--out-format=XFER %n");
// A backup's rsync also names each item its filter rules leave out, so that a folder of the source's own
// that only shares the partial folder's name is not left out unsaid.
inline const QString filterReportOption = QStringLiteral("--debug=FILTER1");

} // namespace mv::RsyncOutputFormat

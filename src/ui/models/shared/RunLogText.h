#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace mv::RunLogText {

// The run log at `path` as the log window shows it, read off the main thread: rsync's escapes decoded, a
// control character shown as its symbol, every line masked on its own. A few MB at most (the cap and the
// reserve of RunLogSink); none when the file cannot be read.
QFuture<std::optional<QString>> readMasked(QString path);

} // namespace mv::RunLogText

#pragma once

#include <QtGlobal>

#include <optional>

namespace mv {

// What the summary of a run that ran out of space tells besides rsync's lines: what the run's earlier
// attempts stored there, the size of the file that did not fit, and the space left there once its unfinished
// copy was removed.
struct OutOfSpace {
    qint64 earlierFiles = 0;
    qint64 earlierBytes = 0;
    std::optional<qint64> fileSize;
    std::optional<qint64> freeBytes; // none when it could not be read

    bool operator==(const OutOfSpace&) const = default;
};

} // namespace mv

#pragma once

#include <QtGlobal>

#include <optional>

namespace mv {

// One reading of a whole transfer's progress, whatever moves the files.
struct TransferProgress {
    qint64 bytesTransferred = 0;
    double fraction = 0; // 0.0 to 1.0
    double bytesPerSecond = 0;
    std::optional<double> etaSeconds;
    // Files done and in all, when the transfer knows both.
    std::optional<qint64> filesDone;
    std::optional<qint64> filesTotal;
    // Regular files copied so far, when the transfer counts them apart from folders and links.
    std::optional<qint64> filesCopied;

    bool operator==(const TransferProgress&) const = default;
};

} // namespace mv

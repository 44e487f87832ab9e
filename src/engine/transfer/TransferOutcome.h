#pragma once

#include "engine/run/FailureCause.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// How one transfer ended, whatever moved the files: what it copied, skipped and deleted, what a person
// should read about it, its log, and the failure when it failed.
struct TransferOutcome {
    qint64 filesCopied = 0; // written to the destination, updates included
    qint64 filesUpdated = 0; // of those, the ones that replaced an older copy in place
    qint64 filesSkipped = 0; // already at the destination with the same content
    qint64 filesDeleted = 0;
    qint64 bytes = 0; // transferred
    // Sentences for the run's summary, the one that matters most first, each about items the log names
    // too. A success stays a success with warnings.
    QStringList warnings;
    // Sentences about the run as a whole (what a mirror removed, a log that could not be written), told
    // after the warnings and never counted among them.
    QStringList notes;
    std::optional<QString> logPath;
    bool logTruncated = false; // the log reached its cap and later lines were dropped
    // Even lines the log keeps past its cap (what was not copied, errors) were dropped: it names not all.
    bool logLostEssentials = false;
    bool cancelled = false;
    std::optional<QString> failure; // why the transfer failed; none when it did not
    FailureCause cause = FailureCause::unknown; // the failure's kind, set with it
    double duration = 0; // seconds

    // The same ending with nothing written: its work was thrown away, or is counted already.
    TransferOutcome withoutFigures() const
    {
        TransferOutcome said = *this;
        said.filesCopied = said.filesUpdated = said.filesSkipped = said.filesDeleted = said.bytes = 0;
        return said;
    }

    bool operator==(const TransferOutcome&) const = default;
};

} // namespace mv

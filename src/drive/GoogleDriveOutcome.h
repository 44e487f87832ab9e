#pragma once

#include "engine/run/FailureCause.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mv {

// How one Drive backup run ended.
struct GoogleDriveOutcome {
    qsizetype uploaded = 0; // files created or replaced in Drive
    qsizetype skipped = 0; // files Drive already held with the same content
    qsizetype deleted = 0; // Drive items a mirror run moved to the trash, each item in a trashed folder too
    qint64 bytes = 0; // sum of the uploaded files' sizes
    bool cancelled = false;
    // Completed runs only: files that changed while they were sent and the plan's warnings, each of which
    // the log names.
    QStringList warnings;
    // Completed runs only: the removal's sentence, and that the log could not be written.
    QStringList notes;
    std::optional<QString> logPath; // set at every ending
    bool logTruncated = false; // the log reached its cap and later lines were dropped
    // Even lines the log keeps past its cap (what was not backed up, errors) were dropped: it names not all.
    bool logLostEssentials = false;
    double duration = 0; // seconds
    // Present when the run stopped on an error; this is what makes the run count as failed and be retried.
    std::optional<QString> errorMessage;
    FailureCause cause = FailureCause::unknown; // the error's kind

    bool operator==(const GoogleDriveOutcome&) const = default;
};

} // namespace mv

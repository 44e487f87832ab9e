#pragma once

#include "model/Enumerations.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace mv {

class Clock;
struct BackupDestination;
struct BackupJob;

// One run as the history keeps it: written when a backup, restore or missed schedule starts, completed when
// it ends.
struct BackupRunRecord {
    QUuid id;
    QUuid jobID;
    QString jobName; // a restore records the job's name followed by " restore"
    QString sourcePath;
    QUuid destinationID;
    QString destinationName;
    QString destinationPath; // the location as the run used it
    BackupMode mode = BackupMode::incremental;
    RunTrigger trigger = RunTrigger::manual;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt; // none while running
    RunResult result = RunResult::running;
    qint64 bytesTransferred = 0;
    qint64 filesCopied = 0;
    qint64 filesUpdated = 0;
    qint64 filesDeleted = 0;
    std::optional<QString> errorSummary;
    std::optional<QString> logPath;
    bool logTruncated = false;
    // The steady clock's reading (Clock::steady) at the start, kept while the run goes on so that its end is
    // measured from its start; not stored, so a row read back from the history has none.
    std::optional<std::chrono::milliseconds> startedSteady;

    // A new record of a run of `destination` of `job`: a fresh id, the names and paths as shown, the mode
    // the destination runs in; still running.
    static BackupRunRecord of(const BackupJob& job, const BackupDestination& destination, RunTrigger trigger,
        const QDateTime& startedAt);
    // The same, for a run that starts now on `clock` (see start()).
    static BackupRunRecord of(
        const BackupJob& job, const BackupDestination& destination, RunTrigger trigger, const Clock& clock);

    // The run starts now on `clock`: its start is the wall clock's time, and its end will be measured from
    // the steady clock's reading.
    void start(const Clock& clock);
    // The end of a run that ends now on `clock`: its start plus the time passed since on the steady clock,
    // so that setting the wall clock meanwhile (summer time ending, an NTP correction) neither changes how
    // long it took nor puts its end before its start. Without a steady reading, the wall clock's time, but
    // never before the start.
    QDateTime endNow(const Clock& clock) const;

    friend bool operator==(const BackupRunRecord&, const BackupRunRecord&) = default;
};

size_t qHash(const BackupRunRecord& record, size_t seed = 0);

} // namespace mv

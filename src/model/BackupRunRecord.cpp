/*
 * Builds history records of runs, hashes them field by field, and works out when a run ends. A
 * record made with a Clock carries a steady-clock reading from start(), and endNow() measures from
 * it; one given its start time, or read back from the history, has none and falls back on the wall
 * clock.
 */
#include "model/BackupRunRecord.h"

#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/EffectiveValues.h"
#include "platform/Clock.h"

#include <algorithm>

#include <utility>

namespace mv {

namespace {

template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    using ::qHash;
    // An empty optional still feeds the chain of seeds, hashed as false.
    return value ? qHash(*value, seed) : qHash(false, seed);
}

} // namespace

size_t qHash(const BackupRunRecord& r, size_t seed)
{
    using ::qHash;
    // Enumerations are hashed through their underlying values.
    seed = qHashMulti(seed, r.id, r.jobID, r.jobName, r.sourcePath, r.destinationID, r.destinationName,
        r.destinationPath, std::to_underlying(r.mode), std::to_underlying(r.trigger), r.startedAt);
    seed = hashOptional(r.endedAt, seed);
    seed = qHashMulti(seed, std::to_underlying(r.result), r.bytesTransferred, r.filesCopied, r.filesUpdated,
        r.filesDeleted);
    seed = hashOptional(r.errorSummary, seed);
    seed = hashOptional(r.logPath, seed);
    // startedSteady is not hashed; records equal under operator== agree on every hashed field, so
    // they hash alike.
    return qHash(r.logTruncated, seed);
}

BackupRunRecord BackupRunRecord::of(const BackupJob& job, const BackupDestination& destination,
    RunTrigger trigger, const QDateTime& startedAt)
{
    BackupRunRecord record;
    record.id = QUuid::createUuid();
    record.jobID = job.id;
    record.jobName = job.name;
    record.sourcePath = job.source.path;
    record.destinationID = destination.id;
    record.destinationName = destination.name;
    record.destinationPath = destination.displayPath();
    record.mode = effectiveMode(job, destination);
    record.trigger = trigger;
    record.startedAt = startedAt;
    return record;
}

BackupRunRecord BackupRunRecord::of(
    const BackupJob& job, const BackupDestination& destination, RunTrigger trigger, const Clock& clock)
{
    // The invalid start time is replaced by start() at once.
    BackupRunRecord record = of(job, destination, trigger, QDateTime());
    record.start(clock);
    return record;
}

void BackupRunRecord::start(const Clock& clock)
{
    startedAt = clock.now();
    startedSteady = clock.steady();
}

QDateTime BackupRunRecord::endNow(const Clock& clock) const
{
    if (!startedSteady)
        return std::max(clock.now(), startedAt);
    // Started at 10:00:00 with a steady reading of 5000 ms and 65000 ms now, the end is 10:01:00
    // whatever the wall clock says; a steady reading below the start counts as 0 ms, giving the
    // start.
    return startedAt.addMSecs(
        std::max(clock.steady() - *startedSteady, std::chrono::milliseconds(0)).count());
}

} // namespace mv

#pragma once

#include "model/ActiveRun.h"
#include "model/Enumerations.h"

#include <QList>

#include <algorithm>

namespace mv {

// Live: queued, preparing, running, paused, cancelling. A live run is listed, holds its folder against a
// second writer and keeps its key from being queued again; a live restore keeps a second one from starting.
inline bool isLive(RunPhase phase)
{
    switch (phase) {
    case RunPhase::queued:
    case RunPhase::preparing:
    case RunPhase::running:
    case RunPhase::paused:
    case RunPhase::cancelling:
        return true;
    default:
        return false;
    }
}

// Active: the live phases except queued; these count against the concurrency limit.
inline bool isActive(RunPhase phase)
{
    return phase != RunPhase::queued && isLive(phase);
}

// The live runs among `runs`, oldest start first; runs that started at the same moment keep their order.
inline QList<ActiveRun> liveOldestFirst(QList<ActiveRun> runs)
{
    runs.removeIf([](const ActiveRun& run) { return !isLive(run.progress.phase); });
    std::stable_sort(runs.begin(), runs.end(),
        [](const ActiveRun& a, const ActiveRun& b) { return a.progress.startedAt < b.progress.startedAt; });
    return runs;
}

// How many of `runs` are in an active phase.
inline int countActive(const QList<ActiveRun>& runs)
{
    return int(std::count_if(
        runs.cbegin(), runs.cend(), [](const ActiveRun& run) { return isActive(run.progress.phase); }));
}

} // namespace mv

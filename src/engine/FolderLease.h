#pragma once

#include "engine/FolderLeaseState.h"
#include "engine/LeaseSightings.h"
#include "engine/WriterIdentity.h"
#include "platform/Clock.h"

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

// One run's lease on the folder it writes in, on the main thread: its mark, which the run's checks take on a
// worker (FolderLeaseState), written again every refreshInterval on the clock for as long as the run lives,
// and let go of after each attempt. Made when the run starts; the run's ticket keeps it.
class FolderLease {
public:
    // Well inside LeaseSightings::staleAfter: a few refreshes may be missed before another writer takes over.
    static constexpr std::chrono::seconds refreshInterval { 20 };

    FolderLease(
        std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings, Clock& clock);
    FolderLease(const FolderLease&) = delete;
    FolderLease& operator=(const FolderLease&) = delete;

    // What the checks take the mark with, on a worker.
    std::shared_ptr<FolderLeaseState> state() const { return m_state; }
    // The steady clock's reading, for the sightings of a take.
    std::chrono::milliseconds now() const { return m_clock.steady(); }
    // Removes the mark when it is still this run's, on a worker; a later attempt takes it again.
    QCoro::Task<> release();
    // What the run tells, once the mark is let go of, when another writer had taken the folder over during
    // the attempt; none otherwise.
    std::optional<QString> takenOverText() const;

private:
    void schedule();

    std::shared_ptr<FolderLeaseState> m_state;
    Clock& m_clock;
    std::shared_ptr<ClockAlarm> m_refresh;
};

} // namespace mv

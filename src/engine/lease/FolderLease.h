#pragma once

#include "engine/lease/LeaseMark.h"
#include "engine/lease/LeaseSightings.h"
#include "engine/run/WriterIdentity.h"
#include "platform/Clock.h"
#include "platform/VolumeLane.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

// One run's lease on the folder it writes in, on the main thread, and the one owner of its mark from take to
// release: made as the run starts and kept by its ticket, handed to each attempt's checks, which take the
// mark on a worker (LeaseMark), written again every refreshInterval on the clock while it is held,
// let go of after each attempt, and ended with the run (end()), however it ends. Its own work on the folder
// goes through the volume lane, so a share that stops answering holds one worker, not one per refresh. Checks
// that return after that (a source that hung past a cancel or a quit) write nothing and leave no mark.
class FolderLease : public std::enable_shared_from_this<FolderLease> {
public:
    // How often a held mark is written again. A mark outlives three refreshes missed in a row (a slow
    // server, a busy disk), not four: after three, the fourth lands before LeaseSightings::staleAfter has
    // passed since the mark was last written, with time to spare for a slow write; after four, the fifth
    // comes too late.
    static constexpr std::chrono::seconds refreshInterval { 20 };
    static_assert(4 * refreshInterval < LeaseSightings::staleAfter
        && 5 * refreshInterval >= LeaseSightings::staleAfter);

    // `folder`: the drive's or share's folder the mark is in, for the lane; none for a server's.
    // `takenOver` is called on the main thread, while the run lives, when a refresh finds that another
    // writer took the folder over.
    FolderLease(std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings, Clock& clock,
        VolumeLane& lane, std::optional<QString> folder, std::function<void()> takenOver = {});
    // Ends the lease.
    ~FolderLease();
    FolderLease(const FolderLease&) = delete;
    FolderLease& operator=(const FolderLease&) = delete;

    // What the checks take the mark with, on a worker.
    std::shared_ptr<LeaseMark> mark() const { return m_mark; }
    // The steady clock's reading, for the sightings of a take.
    std::chrono::milliseconds now() const { return m_clock.steady(); }
    // Removes the mark when it is still this run's, on a worker; a later attempt takes it again.
    QCoro::Task<> release();
    // The run is over: no take writes from now on, and a mark still held is removed on a worker, without
    // waiting for it. Once is enough; later calls do nothing.
    void end();
    // Whether a refresh found the mark of the current attempt another writer's: its transfer is to stop.
    bool isLost() const { return m_mark->isLost(); }
    // What every ending of the run tells when another writer took its folder over at some point of it;
    // none otherwise.
    std::optional<QString> takenOverText() const;

private:
    void schedule();
    // One refresh on a worker; `takenOver` is told when it found the mark lost and the lease lives on.
    static QCoro::Task<> refresh(std::weak_ptr<FolderLease> lease, QFuture<VolumeAnswer<bool>> refreshing);

    std::shared_ptr<LeaseMark> m_mark;
    Clock& m_clock;
    VolumeLane& m_lane;
    QStringList m_paths; // what the lane is told the mark's work is on
    std::function<void()> m_takenOver;
    std::shared_ptr<ClockAlarm> m_refresh;
    bool m_ended = false;
};

} // namespace mv

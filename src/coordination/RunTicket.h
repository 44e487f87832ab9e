#pragma once

#include "coordination/AfterTransfer.h"
#include "coordination/PreparedRun.h"
#include "engine/lease/FolderLease.h"
#include "platform/Clock.h"

#include <QPointer>

#include <memory>

namespace mv {

// What one started run (CoordinatedRun) shares with its road and with the waits it hands to others (its
// folder's in admission), from its start to its ending: whether it is to stop, what a person confirmed, the
// wait to end early, its lease. The run alone holds the rest of its state. Main thread only.
struct RunTicket {
    bool confirmedMirror = false; // a later request may confirm what the run would delete
    // What its confirmed preview showed and prepared; a later confirmation replaces it.
    std::shared_ptr<const PreparedRun> prepared;
    bool cancelled = false; // the run ends cancelled at its next step
    bool abandoned = false; // shut down: the run stops where it stands, with no ending
    bool ended = false; // the run reached its ending: checks that return after it touch nothing
    bool woken = false; // the current wait was ended early
    // The wait in progress, which a cancel, a request for the run or its folder's release ends early: its
    // checks', its mark's release, its retry's or its folder's.
    QPointer<Sleep> wait;
    // The run's lease on the folder it writes in (a drive's, a share's or a server's), taken by each
    // attempt's checks, let go of after the attempt, and ended with the run; none for Google Drive.
    std::shared_ptr<FolderLease> lease;
    // What the steps after each transfer may still do, as the run decided it; read by them on workers too.
    std::shared_ptr<AfterTransfer> afterTransfer = std::make_shared<AfterTransfer>();

    void wake()
    {
        woken = true;
        if (wait)
            wait->wake();
    }
    // The run stops where it stands, with no ending (a quit that cannot wait for it): its lease ends here, as
    // it does with an ending.
    void abandon()
    {
        abandoned = true;
        if (lease)
            lease->end();
    }
    // Whether the run is to stop at its next step, ending cancelled or not at all.
    bool stopping() const { return cancelled || abandoned; }
    // What a mirror run may delete without asking: what the preview a person confirmed showed; nothing
    // when nobody confirmed one.
    const DeletionSet& confirmedDeletions() const
    {
        static const DeletionSet nothing;
        return confirmedMirror && prepared ? prepared->confirmedDeletions : nothing;
    }
};

} // namespace mv

#pragma once

#include "engine/rsync/RsyncOutcome.h"
#include "engine/run/FailureCause.h"

namespace mv {

// What one rsync run's ending means for what it ran for: the one place rsync's exit status is read.
struct RsyncVerdict {
    // What rsync ran for. A restore reads a backup, so files that vanished from it are missing from what it
    // restored. A preview is a dry run: its list is whole only when rsync went through everything.
    enum class Purpose {
        backup,
        restore,
        restorePreview, // the names a restore would write over
        mirrorPreview, // the files a mirror run would delete
    };

    // How rsync ended, whatever it ran for.
    enum class Ending {
        completed, // status 0
        vanished, // status 24: files rsync had listed were gone when it came to them
        // Status 23, and all rsync could not do was refused by the destination (names, links it cannot
        // hold, times and modes of items only their owner may set): what the destination can hold is
        // there, and another try would be refused the same way.
        refused,
        cancelled, // cancel() was called, whatever the status
        failed, // any other status, a child ended by a signal (128 + the signal) or one that never ran
    };

    Ending ending = Ending::failed;
    // What rsync ran for was done, a vanished or refused ending said as a warning. What vanished from a
    // backup's source is copied at its next run, and a restore preview lists every name a restore would
    // write over without it; what vanished from the backup a restore reads was not restored. A mirror
    // preview stands before deletions: only a dry run that ended with status 0 is trusted. Only a copy
    // succeeds with refusals: a dry run writes nothing, so one that reports them did not go as planned.
    bool succeeded = false;
    // What rsync's exit status says, for a failure whose output names nothing: "The destination ran out of
    // space (rsync code 11).", "rsync exited with code 3.", with its kind.
    FailureStatement status;

    static RsyncVerdict of(const RsyncOutcome& outcome, Purpose purpose);
};

} // namespace mv

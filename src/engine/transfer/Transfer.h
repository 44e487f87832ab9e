#pragma once

#include "engine/run/RunControlling.h"
#include "engine/transfer/TransferOutcome.h"
#include "engine/transfer/TransferProgress.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace mv {

// What a transfer tells while it runs. rsync calls it on its reading threads, Drive on the main thread; a
// listener takes either and never expects to be called on the thread that awaits the run.
class TransferListener {
public:
    virtual ~TransferListener() = default;

    // The transfer now exists (rsync's child is running): pause, resume and cancel reach it from here on.
    virtual void started() = 0;
    // A reading of the whole transfer's progress.
    virtual void sampled(const TransferProgress& progress) = 0;
    // An item was written (a folder's name ends with "/").
    virtual void transferred(const QString& name) = 0;
    // The copy has ended and what it came to is known, before the transfer's own steps after it (tidying
    // what it left unfinished), which may wait long on a destination that stops answering: a run that cannot
    // wait for them still tells what arrived. run() answers the whole outcome once those steps are done. A
    // listener that only shows progress has no use for it.
    virtual void copyEnded(const TransferOutcome&) { }
};

// One transfer of a planned run, rsync or Google Drive alike: the one road the coordinator drives, so
// retries, pauses, cancels, progress and endings are written once whatever moves the files.
class Transfer : public RunControlling {
public:
    // Runs the transfer to its one outcome; it never throws. A pause or cancel that comes before the start
    // is applied as the transfer starts.
    virtual QCoro::Task<TransferOutcome> run(TransferListener& listener) = 0;
};

} // namespace mv

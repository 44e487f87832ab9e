#pragma once

#include "coordination/RunEnding.h"
#include "coordination/TransferRoad.h"
#include "model/AppSettings.h"
#include "model/RunKey.h"

#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace mv {

struct RunTicket;

// The desktop notice an ending asks for; the settings decide whether it is posted.
struct EndingNotice {
    enum class Kind { none, success, failure, offline };
    Kind kind = Kind::none;
    // A success's body, a failure's message, or why the destination is away.
    QString text;
};

// What a started run (CoordinatedRun) reports to, and asks of, the coordinator
// that admitted it: that the entry it owns changed, its folder's place in
// admission between attempts, and the ending it reached, which the coordinator
// writes where the run does not (the destination's status, the issue or
// notice). The tracker shows what the run reports and hands it the controls; it
// writes nothing of the run's state. Main thread only.
class RunTracker {
public:
    // The run's entry (CoordinatedRun::entry()) changed.
    virtual void entryChanged(const RunKey& key) = 0;
    virtual const AppSettings& settings() const = 0;

    // Between attempts the run holds no folder; a retry waits for its folder to
    // be free again, `waiting` told what the run waits for, and again whenever
    // another run takes the folder meanwhile.
    virtual void freeFolder(const RunKey& key) = 0;
    virtual QCoro::Task<> waitForFolder(
        RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(QString)> waiting)
        = 0;

    // The run reached `ending`: its row is written, its lease ended and its entry
    // shows the ending. The tracker writes the destination's status (with what
    // `learnt`, the road of a transfer that ran to its end, learnt about it),
    // raises the ending's issue, posts the notice the settings allow, and shows
    // the entry a while longer.
    virtual void ended(
        const RunKey& key, const RunEnding& ending, const EndingNotice& notice, const TransferRoad* learnt)
        = 0;

protected:
    ~RunTracker() = default;
};

} // namespace mv

#pragma once

#include "engine/rsync/RsyncProcessController.h"
#include "engine/rsync/RsyncVerdict.h"
#include "engine/run/NameCollision.h"
#include "engine/run/OutOfSpace.h"
#include "engine/run/RunPlan.h"
#include "engine/transfer/Transfer.h"
#include "platform/VolumeLane.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <atomic>

namespace mv {

class Clock;

// A planned run as one rsync child, driven through the rsync controller. It and the listener must outlive
// run(). One that could not start fails with the reason. Its own steps on the destination before and after
// rsync (the partial folder, the free space) go through the lane; a cancel while the lane finds the folder
// they wait on not answering ends run() at once, and the step goes on by itself on its worker.
class RsyncTransfer final : public Transfer {
public:
    // What the copy is for: its notes speak of what comes next for it.
    enum class Copying { backup, restore };

    // What a run's attempts stored whole at the destination.
    struct Stored {
        qint64 files = 0;
        qint64 bytes = 0;

        bool operator==(const Stored&) const = default;
    };

    // Its work on the plan's folders goes through `lane`.
    RsyncTransfer(RunPlan plan, QString logPath, Clock& clock, Copying copying = Copying::backup,
        VolumeLane& lane = VolumeLane::shared());

    QCoro::Task<TransferOutcome> run(TransferListener& listener) override;

    // What the run's earlier attempts stored: the summary of a destination that ran out of space tells the
    // whole run.
    void countEarlierAttempts(Stored earlier) { m_earlier = earlier; }
    // Once run() has returned: what the run stored, the earlier attempts' and this one's.
    Stored storedByRun() const { return m_storedByRun; }

    // What rsync's ending means for the run, as RsyncVerdict judges it for a backup or a restore: a cancel
    // is no failure, and rsync's notes (files that changed while copying, names the drive refused or keeps
    // as one (`collisions`), special files and folders named like the partial folder left out) make one
    // warning.
    // `space` is what is known of a destination that ran out of space besides rsync's lines.
    static TransferOutcome outcomeOf(const RsyncOutcome& outcome, Copying copying = Copying::backup,
        const QList<NameCollision>& collisions = {}, const OutOfSpace& space = {});
    // The failure of one rsync run, its sentence and kind: the first item a folder at the destination kept
    // out, with what to do; else the first item a link on its way kept out, with what stands there; else the
    // folder for unfinished copies gone as rsync wrote; else the first item it could not read or write; else
    // that folder gone as rsync started; else its first error line, else the verdict's words for its exit
    // status. A restore's words say to restore again, not to run the backup again.
    static FailureStatement failureOf(const RsyncOutcome& outcome, const RsyncVerdict& verdict,
        const OutOfSpace& space = {}, Copying copying = Copying::backup);
    // A reading of rsync's progress line: files done and in all once rsync knows how many remain.
    static TransferProgress progressOf(const RsyncSample& sample);

    bool pause() override { return m_controller.pause(); }
    bool resume() override { return m_controller.resume(); }
    bool cancel() override;

private:
    // Waits for one of the transfer's own steps on the lane, on `paths`: whether it answered, or was left
    // to its worker by a cancel once the lane found a folder of `paths` not answering.
    QCoro::Task<bool> answered(QFuture<void> step, QStringList paths);
    // Whether work not yet begun is still wanted: not once the transfer was cancelled.
    std::function<bool()> wanted() const;

    Clock& m_clock;
    RunPlan m_plan;
    QString m_logPath;
    Copying m_copying;
    VolumeLane& m_lane;
    RsyncProcessController m_controller;
    Stored m_earlier;
    Stored m_storedByRun;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    QObject m_home; // the thread the transfer runs on, where a cancel from elsewhere wakes it
    QPointer<Sleep> m_stepWait; // while a step is waited for
};

} // namespace mv

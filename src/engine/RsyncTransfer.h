#pragma once

#include "engine/NameCollision.h"
#include "engine/RsyncProcessController.h"
#include "engine/RunPlan.h"
#include "engine/Transfer.h"

namespace mv {

class Clock;

// A planned run as one rsync child, driven through the rsync controller. It and the listener must outlive
// run(). One that could not start fails with the reason.
class RsyncTransfer final : public Transfer {
public:
    // What the copy is for: its notes speak of what comes next for it.
    enum class Copying { backup, restore };

    RsyncTransfer(RunPlan plan, QString logPath, Clock& clock, Copying copying = Copying::backup);

    QCoro::Task<TransferOutcome> run(TransferListener& listener) override;

    // What rsync's ending means for the run, as RsyncVerdict judges it for a backup or a restore: a cancel
    // is no failure, and rsync's notes (files that changed while copying, names the drive refused or keeps
    // as one (`collisions`), special files and folders named like the partial folder left out) make one
    // warning.
    static TransferOutcome outcomeOf(const RsyncOutcome& outcome, Copying copying = Copying::backup,
        const QList<NameCollision>& collisions = {});
    // The failure message of one rsync run: the first item a folder at the destination kept out, with what
    // to do; else its first error line, else a sentence for its exit status.
    static QString failureText(const RsyncOutcome& outcome);
    // A reading of rsync's progress line: files done and in all once rsync knows how many remain.
    static TransferProgress progressOf(const RsyncSample& sample);

    bool pause() override { return m_controller.pause(); }
    bool resume() override { return m_controller.resume(); }
    bool cancel() override { return m_controller.cancel(); }

private:
    RunPlan m_plan;
    QString m_logPath;
    Copying m_copying;
    RsyncProcessController m_controller;
};

} // namespace mv

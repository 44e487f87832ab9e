#pragma once

#include "coordination/CoordinatorIssue.h"
#include "coordination/GoogleDriveServices.h"
#include "coordination/MirrorCheck.h"
#include "coordination/RunEnding.h"
#include "engine/run/PreflightFailure.h"
#include "engine/transfer/Transfer.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace mv {

class Clock;
class VolumeLane;
class SnapshotsInUse;
struct RunTicket;

// How one run moves its files: what comes before its transfer (the checks or the plan, the mirror
// preview), the transfer itself, and what follows it. The coordinator's attempt, retries, progress and
// endings are the same whatever the road. A road serves one run, attempt after attempt, and stops at its
// next step once the run's ticket is cancelled or abandoned, or once what follows its transfer is no longer
// allowed (RunTicket::afterTransfer); or it previews one mirror run for a person.
// It, the ticket and the services it was given must outlive its coroutines: the coordinator keeps the road
// while the run's task or the preview lives.
class TransferRoad {
public:
    // The road of the destination's kind, the one place roads are made.
    // `inUse` is what restores are reading, which no run prunes; `lane` is where the road's work on the
    // job's folders goes.
    static std::shared_ptr<TransferRoad> make(BackupJob job, BackupDestination destination,
        std::shared_ptr<RunTicket> ticket, GoogleDriveServices drive, std::shared_ptr<SnapshotsInUse> inUse,
        Clock& clock, VolumeLane& lane);

    // The attempt's transfer, ready to run.
    struct Ready {
        std::shared_ptr<Transfer> transfer;
        QString logPath;
        std::optional<QString> startedMessage; // what the entry says once the transfer has started
        std::optional<qint64> filesTotal; // the count known before the first reading
        // The transfer reports while it works, even over files it leaves as they are: one that has said
        // nothing for a while waits on its destination.
        bool silenceMeansNotAnswering = false;
    };
    // A mirror run would delete this many items: it waits for a person's confirmation.
    struct Deletions {
        qint64 count = 0;
    };
    // The run was cancelled or abandoned before its transfer; whatever the attempt began is tidied.
    struct Stopped { };
    // A PreflightFailure or Deletions ends the run at once: waiting for a retry would not change them.
    using Preparation = std::variant<Ready, Stopped, PreflightFailure, Deletions>;

    virtual ~TransferRoad() = default;

    // What a preparing entry says.
    virtual QString preparingMessage() const = 0;
    // Whether the road knows its file count before the transfer; each attempt's figures then start at 0.
    virtual bool countsAhead() const = 0;
    // What the run's endings say, as things stand: what stays of a failed or cancelled run may depend on
    // what its attempts left. `copied`: the last attempt's copy had ended with everything copied, though
    // the run was cancelled since.
    virtual RunEnding::Words endingWords(bool copied) const = 0;
    // Writes what the road learnt about its destination while it prepared (Drive's folder) into the
    // stored destination, as a run whose transfer ran to its end, succeeded or failed, ends.
    virtual void keepLearnt(BackupDestination&) const { }

    // What a mirror run would delete, with the settings as they are now, for a person to confirm before
    // the run is queued: the run checked or planned and its deletions previewed as an attempt does, and a
    // failure as the person should see it.
    virtual QCoro::Task<std::expected<MirrorCheck, PreflightFailure>> previewMirror(AppSettings settings) = 0;
    // One attempt up to its transfer, with the settings as they are now. A mirror run previews its
    // deletions as previewMirror() does, just before the transfer, and stops with Deletions when they go
    // beyond what the confirmed preview showed (RunTicket::confirmedDeletions); a confirmed one goes on
    // from what its preview prepared, when the ticket holds that.
    virtual QCoro::Task<Preparation> prepare(AppSettings settings) = 0;
    // After the attempt's transfer: completes one that `succeeded` (failing with why it failed after all),
    // and tidies away what any other left unfinished, each step as far as the run still allows it
    // (RunTicket::afterTransfer): a cancel meanwhile stops it at its next step, and a run that no longer
    // waits for it (it ended while its destination did not answer, or the program quits) leaves the steps
    // to go on by themselves, touching nothing more (an unfinished snapshot stays for the next run to
    // remove). endingWords() tells where they stood.
    virtual QCoro::Task<std::expected<void, QString>> completeAttempt(bool succeeded) = 0;
    // What the road says when nothing the last attempt wrote stays at the destination: it threw the work
    // away (a versioned attempt that did not end in a finished snapshot). None when the work stays.
    virtual std::optional<QString> discardedLastAttempt() const { return std::nullopt; }
    // What a success still has to tell, raised as the run ends.
    virtual std::optional<CoordinatorIssue> issueAfterSuccess() const { return std::nullopt; }
    // What a success's summary tells after its transfer's warnings, about what followed the transfer.
    virtual QStringList notesAfterSuccess() const { return {}; }
};

} // namespace mv

#pragma once

#include "coordination/QueuedRun.h"
#include "coordination/RunTicket.h"
#include "model/RunKey.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class Clock;

// Who may write where, and who waits: one run writes to a folder at a time, and runs admitted wait here,
// first in, first out, until the concurrency limit allows them and no active run writes to their folder.
// A person's Run Now for a busy folder is refused with the writer named; an unattended run waits instead,
// since its trigger has already moved on. A started run's retry waits here too, for its folder to be free,
// and goes before any queued run.
//
// A run holds its folder from the moment its folder is known (at its admission, or once learnt off the main
// thread: settle()) while it waits in the queue, and actively from its start until it lets go (release():
// a wait for a retry, its ending); a queued run holds it against a second admission, an active one against
// every other start. A queued run whose folder is not known yet holds nothing and does not start, so a
// share that stops answering holds back no other run. Lives on the main thread; the clock outlives it. A
// waitForFolder() coroutine whose ticket is abandoned touches nothing of it after its wait, so its owner
// may go first once it has marked every ticket abandoned.
class RunAdmission {
public:
    // The run that holds a folder, as the messages name it.
    struct Writer {
        QString jobName;
        QString destinationPath; // the destination's displayPath()

        bool operator==(const Writer&) const = default;
    };

    explicit RunAdmission(Clock& clock);

    // The run, other than `key`, that holds `folder` (a folderKey(), queued or active), or none.
    std::optional<Writer> liveWriter(const QString& folder, const RunKey& key) const;
    // The folder the key's run holds or held, once known.
    std::optional<QString> folderOf(const RunKey& key) const;
    // Whether a run asked for now is refused: a person's, for a folder another live run holds.
    static bool refuses(RunTrigger trigger, const std::optional<Writer>& writer)
    {
        return writer && trigger == RunTrigger::manual;
    }

    // What a queued run says: the run it waits for, or that it waits for a slot.
    static QString queuedText(const std::optional<Writer>& writer);
    // What a run waiting for `other` to leave its folder says.
    static QString writingElsewhereText(const Writer& other);

    // Queues the run; it holds its folder, waiting, from now on when `folder` is known, else from settle().
    void append(QueuedRun run, std::optional<QString> folder);
    // The queued run's folder, learnt since its admission: it holds it, waiting, from now on.
    void settle(const RunKey& key, const QString& folder);
    // The first queued run whose folder is known and no active run writes to, taken off the queue and
    // holding its folder actively; none while the active runs already fill the limit (1 to 4).
    std::optional<QueuedRun> takeStartable(qint64 limit);
    // Takes the key's queued run off the queue, answering it; it no longer holds its folder.
    std::optional<QueuedRun> remove(const RunKey& key);
    const QList<QueuedRun>& queued() const { return m_queue; }
    // The key's run lets go of its folder; a retry takes it again with waitForFolder().
    void release(const RunKey& key);
    // How many runs hold their folder actively.
    qint64 activeCount() const;

    // A started run's retry: resumes once no other active run writes to the key's folder, holding it
    // actively again, or when the ticket stops the run. `waiting` is told the run it waits for, and again
    // whenever another run takes the folder meanwhile.
    QCoro::Task<> waitForFolder(
        RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(const Writer&)> waiting);
    // The waiting retries whose folder is free now, in the order they began to wait, each holding its folder
    // actively before the next is looked at: the caller wakes each with its ticket. A retry left waiting
    // is told the run that now holds its folder.
    QList<RunKey> freedRetries();

private:
    enum class Hold { none, queued, active };
    struct Holding {
        std::optional<QString> folder; // none until learnt
        Writer writer;
        Hold hold = Hold::none;
    };
    struct WaitingRetry {
        RunKey key;
        std::function<void(const Writer&)> waiting;
        Writer told;
    };

    std::optional<Writer> holder(const QString& folder, const RunKey& except, bool activeOnly) const;
    // Tells the key's waiting retry that `other` holds its folder, unless it knows.
    void tell(const RunKey& key, const Writer& other);

    Clock& m_clock;
    QList<QueuedRun> m_queue;
    QHash<RunKey, Holding> m_holdings;
    QList<WaitingRetry> m_retries;
};

} // namespace mv

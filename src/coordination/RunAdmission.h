#pragma once

#include "coordination/QueuedRun.h"
#include "model/ActiveRun.h"
#include "model/RunKey.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mv {

class GoogleAuthManager;

// Who may write where, and who waits: one run writes to a folder at a time, and runs admitted wait here,
// first in, first out, until the concurrency limit allows them and no active run writes to their folder.
// A person's Run Now for a busy folder is refused with the writer named; an unattended run waits instead,
// since its trigger has already moved on. Lives on the main thread; the account manager outlives it.
class RunAdmission {
public:
    // The live run, other than `except`, that writes to `folder` (an active one only, when asked).
    using WriterLookup = std::function<std::optional<ActiveRun>(
        const QString& folder, const RunKey& except, bool activeOnly)>;

    RunAdmission(GoogleAuthManager& auth, WriterLookup writers);

    // The folder a destination writes to. A Drive folder is the signed-in account's: that is the account a
    // run plans with.
    QString folderOf(const BackupDestination& destination) const;
    // The live run that keeps `key` from writing to `folder` now, or none.
    std::optional<ActiveRun> liveWriter(const QString& folder, const RunKey& key) const;
    // The active run that holds a started run's retry back from `folder`, or none.
    std::optional<ActiveRun> activeWriter(const QString& folder, const RunKey& key) const;
    // Whether a run asked for now is refused: a person's, for a folder another live run holds.
    static bool refuses(RunTrigger trigger, const std::optional<ActiveRun>& writer)
    {
        return writer && trigger == RunTrigger::manual;
    }

    // What a queued run says: the run it waits for, or that it waits for a slot.
    static QString queuedText(const std::optional<ActiveRun>& writer);
    // What a run waiting for `other` to leave its folder says.
    static QString writingElsewhereText(const ActiveRun& other);

    void append(QueuedRun run) { m_queue.append(std::move(run)); }
    // The first queued run whose folder no active run writes to, taken off the queue; none while `active`
    // runs already fill the limit (1 to 4).
    std::optional<QueuedRun> takeStartable(qint64 active, qint64 limit);
    // Takes the key's queued run off the queue, answering it.
    std::optional<QueuedRun> remove(const RunKey& key);
    const QList<QueuedRun>& queued() const { return m_queue; }

private:
    GoogleAuthManager& m_auth;
    WriterLookup m_writers;
    QList<QueuedRun> m_queue;
};

} // namespace mv

#pragma once

#include "engine/lease/LeaseSightings.h"
#include "engine/run/PreflightFailure.h"
#include "engine/run/WriterIdentity.h"
#include "model/BackupDestination.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace mv {

class LeasePlace;

// A run's mark in the folder it writes in (LeaseFile), on a drive, a share or a server, against every other
// writer: the worker side of its lease (FolderLease), which takes the mark, writes it again while the run
// lives, and removes it when it lets go. And, for a versioned run, the folder's owner (FolderOwner), checked,
// or recorded by the first run that finds none, while the mark is held.
//
// The mark is made where nothing stands (exclusive creation, which never follows a link and of two racing
// writers lets one win); another's mark is taken over only once it is stale (LeaseSightings), by setting it
// aside and removing it only when it is still the one judged stale; and only this lease's own mark is
// written again or removed. The folder is a LocalLeasePlace or a ServerLeasePlace.
//
// Every call blocks on the folder (files, ssh): worker threads only. They run one at a time.
class LeaseMark {
public:
    // `writer`: who holds; none for this process (WriterIdentity::thisProcess).
    LeaseMark(std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings);
    ~LeaseMark();
    LeaseMark(const LeaseMark&) = delete;
    LeaseMark& operator=(const LeaseMark&) = delete;

    // Takes the mark in the drive's or share's folder `folder`, which exists; `now` is the steady clock's
    // reading for the sightings. Fails with why the run cannot start: the words naming the writer whose mark
    // is live (worth waiting for), another's versions in the folder, or a mark that cannot be written. Once
    // the run has ended (end()) it writes nothing and fails; a take under way as it ends removes its mark.
    std::expected<void, PreflightFailure> take(
        const QString& folder, bool versioned, std::chrono::milliseconds now);
    // The same in the folder of an SSH destination, which exists.
    std::expected<void, PreflightFailure> take(const BackupDestination& server, bool usesStoredPassphrase,
        bool versioned, std::chrono::milliseconds now);
    // Writes the held mark again with its beat counted on, unless a refresh is under way already. A mark
    // that is not this lease's any more (taken over as stale while this computer slept) is let go of: then
    // true.
    bool refresh();
    // Removes the mark when it is still this lease's (noting when it is not: wasTakenOver()), and holds
    // nothing from then on; a new take() may follow.
    void release();
    // The run is over: from now on no take writes anything. Never waits for the folder, so any thread may
    // call it. Whether a mark is held still, which the caller then lets go of with release(), on a worker.
    bool end();
    // Fails once the run has ended: checks that outlived their run (a source that hung) write nothing.
    std::expected<void, PreflightFailure> checkLive() const;
    bool isHeld() const { return m_held; }
    // Whether a refresh found the mark of the current take another writer's: the run is to stop writing.
    bool isLost() const { return m_lost; }
    // Whether a mark of this lease, in any of its run's attempts, was found taken over by another writer (by
    // a refresh, or as it was let go of): one that judged it stale while this run was not heard from (its
    // computer asleep, its server out of reach).
    bool wasTakenOver() const { return m_takenOver; }
    // Who holds.
    const WriterIdentity& writer() const;

private:
    std::expected<void, PreflightFailure> takeIn(
        std::unique_ptr<LeasePlace> place, bool versioned, std::chrono::milliseconds now);
    // Both with the mutex held.
    std::expected<void, PreflightFailure> claimOwner(
        const std::lock_guard<std::mutex>& lock, const WriterIdentity& writer);
    void release(const std::lock_guard<std::mutex>& lock);

    std::optional<WriterIdentity> m_writer;
    std::shared_ptr<LeaseSightings> m_sightings;
    std::mutex m_mutex;
    std::unique_ptr<LeasePlace> m_place; // where the mark is held, while it is
    QString m_token; // this take's, written in the mark: which mark is this lease's
    qint64 m_beat = 0;
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_refreshing = false;
    std::atomic<bool> m_lost = false;
    std::atomic<bool> m_takenOver = false;
    std::atomic<bool> m_ended = false;
};

} // namespace mv

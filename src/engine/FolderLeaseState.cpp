/*
 * Takes, refreshes and lets go of a run's mark file in a destination folder, on a worker, with
 * most steps under one mutex. A take creates the mark under a fresh hold id with beat 1. If it
 * finds a mark the sightings judge stale, it sets that mark aside and tries again; any other
 * finding becomes a LeaseFile refusal. For a versioned backup it then claims the folder's owner
 * file under the mark. refresh() writes the mark again with the next beat. end() and release() let
 * go of the mark, and m_ended and m_held let an end and a take under way find each other.
 */
#include "engine/FolderLeaseState.h"

#include "engine/FolderOwner.h"
#include "engine/LeaseFile.h"
#include "engine/LocalLeasePlace.h"
#include "engine/ServerLeasePlace.h"

#include <QUuid>

namespace mv {

namespace {

// How often a take looks again at a mark that changed as it was judged.
constexpr int takeTries = 3;

// What checks that returned after their run had ended come to; nobody is shown it.
PreflightFailure endedFailure()
{
    return PreflightFailure(QStringLiteral("The backup has ended"),
        QStringLiteral("Its checks returned after the backup had ended."),
        QStringLiteral("Nothing was written."));
}

} // namespace

FolderLeaseState::FolderLeaseState(
    std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings)
    : m_writer(std::move(writer))
    , m_sightings(std::move(sightings))
{
}

FolderLeaseState::~FolderLeaseState() = default;

const WriterIdentity& FolderLeaseState::writer() const
{
    return m_writer ? *m_writer : WriterIdentity::thisProcess();
}

std::expected<void, PreflightFailure> FolderLeaseState::take(
    const QString& folder, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<LocalLeasePlace>(folder), versioned, now);
}

std::expected<void, PreflightFailure> FolderLeaseState::take(
    const BackupDestination& server, bool usesStoredPassphrase, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<ServerLeasePlace>(server, usesStoredPassphrase), versioned, now);
}

std::expected<void, PreflightFailure> FolderLeaseState::takeIn(
    std::unique_ptr<LeasePlace> place, bool versioned, std::chrono::milliseconds now)
{
    const std::lock_guard lock(m_mutex);
    // A take that starts after end() makes nothing.
    if (m_ended)
        return std::unexpected(endedFailure());
    const QString name = QLatin1String(LeaseFile::fileName);
    const WriterIdentity& self = writer();
    // A new id for each take, passed to the later set-aside, replace, rewrite and removal steps of
    // this mark.
    const QString hold = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<LeaseFile::Holder> holder;
    // Example: the first round finds a mark the sightings call stale, sets it aside and continues,
    // and the second round creates the mark and returns. Three rounds that each find a changed
    // mark end in the taken refusal below.
    for (int tried = 0; tried < takeTries; ++tried) {
        const LeasePlace::Standing standing = place->create(name, LeaseFile::content(self, hold, 1));
        switch (standing.kind) {
        case LeasePlace::Standing::Kind::made:
            m_place = std::move(place);
            m_hold = hold;
            m_beat = 1;
            m_held = true;
            m_lost = false;
            m_sightings->noteHeld(hold, true);
            // The run ended while the mark was being made: end() may have found none held, so it goes here.
            if (m_ended) {
                // Removes the mark just made, since the run it was for has ended.
                release(lock);
                return std::unexpected(endedFailure());
            }
            // The owner file is claimed only once this mark stands, and a refusal there lets the
            // mark go again.
            if (versioned)
                return claimOwner(lock, self);
            return {};
        case LeasePlace::Standing::Kind::failed:
            return std::unexpected(LeaseFile::unwrittenRefusal(name, place->where(), standing.failure));
        case LeasePlace::Standing::Kind::other:
            return std::unexpected(LeaseFile::strangerRefusal(name, place->where(), place->owners(name)));
        case LeasePlace::Standing::Kind::gone:
            continue;
        case LeasePlace::Standing::Kind::file:
        case LeasePlace::Standing::Kind::unreadable: {
            const bool unreadable = standing.kind == LeasePlace::Standing::Kind::unreadable;
            holder = LeaseFile::parse(standing.content);
            // A mark not yet stale belongs to a live writer. For an unreadable mark, the file's
            // owners are looked up so the refusal can name who wrote it.
            if (!m_sightings->isStale(place->key(), standing.content, self, now)) {
                const std::optional<LeasePlace::Owners> owners
                    = unreadable ? place->owners(name) : std::nullopt;
                return std::unexpected(
                    LeaseFile::takenRefusal(holder, self, owners ? owners->file : QString()));
            }
            const LeasePlace::SetAside setAside = place->setAside(name, standing.content, hold);
            // Once the old mark is removed its sightings are forgotten, so the next mark at this
            // key is judged afresh.
            if (setAside == LeasePlace::SetAside::removed)
                m_sightings->forget(place->key());
            // Any outcome but refused goes round again.
            if (setAside != LeasePlace::SetAside::refused)
                continue;
            // A readable file that parses to no holder is not a mark at all; otherwise the mark
            // was left behind and could not be moved aside.
            if (!holder && !unreadable)
                return std::unexpected(LeaseFile::strangerRefusal(name, place->where(), place->owners(name)));
            return std::unexpected(LeaseFile::leftRefusal(holder, name, place->where(), place->owners(name)));
        }
        }
    }
    // After takeTries rounds the mark kept changing; the refusal names the last holder seen.
    return std::unexpected(LeaseFile::takenRefusal(holder, self));
}

// Under the mark, so that no other run of ours adopts the folder at the same time.
std::expected<void, PreflightFailure> FolderLeaseState::claimOwner(
    const std::lock_guard<std::mutex>& lock, const WriterIdentity& self)
{
    const QString name = QLatin1String(FolderOwner::fileName);
    const QByteArray mine = FolderOwner::content(self);
    LeasePlace::Standing standing = m_place->create(name, mine);
    // Removed by hand between the two looks: made now.
    if (standing.kind == LeasePlace::Standing::Kind::gone)
        standing = m_place->create(name, mine);
    std::optional<PreflightFailure> refused;
    if (standing.kind == LeasePlace::Standing::Kind::failed)
        refused = LeaseFile::unwrittenRefusal(name, m_place->where(), standing.failure);
    else if (standing.kind == LeasePlace::Standing::Kind::other
        || standing.kind == LeasePlace::Standing::Kind::gone)
        refused = LeaseFile::strangerRefusal(name, m_place->where(), m_place->owners(name));
    else if (standing.kind == LeasePlace::Standing::Kind::unreadable) {
        // Written by another user with a strict umask: theirs, though it cannot tell from which computer.
        const std::optional<LeasePlace::Owners> owners = m_place->owners(name);
        // The owner is known only by the file's owners, with its other fields empty.
        refused = FolderOwner::refusal(
            FolderOwner::Owner { {}, {}, owners ? owners->file : QString() }, self, m_place->where());
    } else if (standing.kind == LeasePlace::Standing::Kind::file) {
        const std::optional<FolderOwner::Owner> owner = FolderOwner::parse(standing.content);
        // A file cut short as it was first written names nobody: the folder is adopted.
        if (!owner && !m_place->replace(name, mine, m_hold))
            refused = LeaseFile::strangerRefusal(name, m_place->where(), m_place->owners(name));
        else if (owner && !FolderOwner::owns(*owner, self))
            refused = FolderOwner::refusal(*owner, self, m_place->where());
    }
    if (!refused)
        return {};
    // A refusal lets the just-taken mark go, so the folder is not left held by a run that will not
    // write.
    release(lock);
    return std::unexpected(*refused);
}

bool FolderLeaseState::refresh()
{
    // The exchange keeps a second refresh from waiting behind one under way; that second call
    // returns false, reporting nothing lost.
    if (!m_held || m_refreshing.exchange(true))
        return false;
    const std::lock_guard lock(m_mutex);
    bool lost = false;
    if (m_place) {
        // Example: at beat 4, a rewrite that is written makes the beat 5. A failed rewrite keeps
        // beat 4 with the mark still held, and the next refresh tries beat 5 again.
        const LeasePlace::Rewritten rewritten = m_place->rewrite(
            QLatin1String(LeaseFile::fileName), m_hold, LeaseFile::content(writer(), m_hold, m_beat + 1));
        if (rewritten == LeasePlace::Rewritten::written)
            ++m_beat;
        // Lost: the mark is no longer this hold's, so the place is dropped and true is returned
        // for the lease to report.
        if (rewritten == LeasePlace::Rewritten::lost) {
            m_place.reset();
            m_held = false;
            m_lost = true;
            m_takenOver = true;
            m_sightings->noteHeld(m_hold, false);
            lost = true;
        }
    }
    m_refreshing = false;
    return lost;
}

bool FolderLeaseState::end()
{
    // Set before m_held is read, as a take sets m_held before it reads this: of a take under way and this
    // call, at least one sees the other, and the mark goes.
    m_ended = true;
    // True tells the caller that a mark stands and must be released.
    return m_held;
}

std::expected<void, PreflightFailure> FolderLeaseState::checkLive() const
{
    // Lets a check stop as soon as the run has ended.
    if (m_ended)
        return std::unexpected(endedFailure());
    return {};
}

void FolderLeaseState::release()
{
    const std::lock_guard lock(m_mutex);
    release(lock);
}

void FolderLeaseState::release(const std::lock_guard<std::mutex>&)
{
    if (!m_place)
        return;
    // Finding the mark no longer this hold's is recorded as taken over, which the run then
    // reports.
    if (m_place->remove(QLatin1String(LeaseFile::fileName), m_hold) == LeasePlace::Removal::lost)
        m_takenOver = true;
    m_place.reset();
    m_held = false;
    m_sightings->noteHeld(m_hold, false);
}

} // namespace mv

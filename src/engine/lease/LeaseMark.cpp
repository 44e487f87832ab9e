#include "engine/lease/LeaseMark.h"

#include "engine/lease/FolderOwner.h"
#include "engine/lease/LeaseFile.h"
#include "engine/lease/LocalLeasePlace.h"
#include "engine/lease/ServerLeasePlace.h"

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

LeaseMark::LeaseMark(std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings)
    : m_writer(std::move(writer))
    , m_sightings(std::move(sightings))
{
}

LeaseMark::~LeaseMark() = default;

const WriterIdentity& LeaseMark::writer() const
{
    return m_writer ? *m_writer : WriterIdentity::thisProcess();
}

std::expected<void, PreflightFailure> LeaseMark::take(
    const QString& folder, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<LocalLeasePlace>(folder), versioned, now);
}

std::expected<void, PreflightFailure> LeaseMark::take(
    const BackupDestination& server, bool usesStoredPassphrase, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<ServerLeasePlace>(server, usesStoredPassphrase), versioned, now);
}

std::expected<void, PreflightFailure> LeaseMark::takeIn(
    std::unique_ptr<LeasePlace> place, bool versioned, std::chrono::milliseconds now)
{
    const std::lock_guard lock(m_mutex);
    if (m_ended)
        return std::unexpected(endedFailure());
    const QString name = QLatin1String(LeaseFile::fileName);
    const WriterIdentity& self = writer();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<LeaseFile::Record> record;
    for (int tried = 0; tried < takeTries; ++tried) {
        const LeasePlace::Entry entry = place->create(name, LeaseFile::content(self, token, 1));
        switch (entry.kind) {
        case LeasePlace::Entry::Kind::made:
            m_place = std::move(place);
            m_token = token;
            m_beat = 1;
            m_held = true;
            m_lost = false;
            m_sightings->noteHeld(token, true);
            // The run ended while the mark was being made: end() may have found none held, so it goes here.
            if (m_ended) {
                release(lock);
                return std::unexpected(endedFailure());
            }
            if (versioned)
                return claimOwner(lock, self);
            return {};
        case LeasePlace::Entry::Kind::failed:
            return std::unexpected(LeaseFile::unwrittenRefusal(name, place->where(), entry.failure));
        case LeasePlace::Entry::Kind::other:
            return std::unexpected(LeaseFile::strangerRefusal(name, place->where(), place->owners(name)));
        case LeasePlace::Entry::Kind::gone:
            continue;
        case LeasePlace::Entry::Kind::file:
        case LeasePlace::Entry::Kind::unreadable: {
            const bool unreadable = entry.kind == LeasePlace::Entry::Kind::unreadable;
            record = LeaseFile::parse(entry.content);
            if (!m_sightings->isStale(place->key(), entry.content, self, now)) {
                const std::optional<LeasePlace::Owners> owners
                    = unreadable ? place->owners(name) : std::nullopt;
                return std::unexpected(
                    LeaseFile::takenRefusal(record, self, owners ? owners->file : QString()));
            }
            const LeasePlace::StaleRemovalOutcome removal = place->removeStale(name, entry.content, token);
            if (removal == LeasePlace::StaleRemovalOutcome::removed)
                m_sightings->forget(place->key());
            if (removal != LeasePlace::StaleRemovalOutcome::refused)
                continue;
            if (!record && !unreadable)
                return std::unexpected(LeaseFile::strangerRefusal(name, place->where(), place->owners(name)));
            return std::unexpected(LeaseFile::leftRefusal(record, name, place->where(), place->owners(name)));
        }
        }
    }
    return std::unexpected(LeaseFile::takenRefusal(record, self));
}

// Under the mark, so that no other run of ours adopts the folder at the same time.
std::expected<void, PreflightFailure> LeaseMark::claimOwner(
    const std::lock_guard<std::mutex>& lock, const WriterIdentity& self)
{
    const QString name = QLatin1String(FolderOwner::fileName);
    const QByteArray mine = FolderOwner::content(self);
    LeasePlace::Entry entry = m_place->create(name, mine);
    // Removed by hand between the two looks: made now.
    if (entry.kind == LeasePlace::Entry::Kind::gone)
        entry = m_place->create(name, mine);
    std::optional<PreflightFailure> refused;
    if (entry.kind == LeasePlace::Entry::Kind::failed)
        refused = LeaseFile::unwrittenRefusal(name, m_place->where(), entry.failure);
    else if (entry.kind == LeasePlace::Entry::Kind::other || entry.kind == LeasePlace::Entry::Kind::gone)
        refused = LeaseFile::strangerRefusal(name, m_place->where(), m_place->owners(name));
    else if (entry.kind == LeasePlace::Entry::Kind::unreadable) {
        // Written by another user with a strict umask: theirs, though it cannot tell from which computer.
        const std::optional<LeasePlace::Owners> owners = m_place->owners(name);
        refused = FolderOwner::refusal(
            FolderOwner::Owner { {}, {}, owners ? owners->file : QString() }, self, m_place->where());
    } else if (entry.kind == LeasePlace::Entry::Kind::file) {
        const std::optional<FolderOwner::Owner> owner = FolderOwner::parse(entry.content);
        // A file cut short as it was first written names nobody: the folder is adopted.
        if (!owner && !m_place->replace(name, mine, m_token))
            refused = LeaseFile::strangerRefusal(name, m_place->where(), m_place->owners(name));
        else if (owner && !FolderOwner::owns(*owner, self))
            refused = FolderOwner::refusal(*owner, self, m_place->where());
    }
    if (!refused)
        return {};
    release(lock);
    return std::unexpected(*refused);
}

bool LeaseMark::refresh()
{
    if (!m_held || m_refreshing.exchange(true))
        return false;
    const std::lock_guard lock(m_mutex);
    bool lost = false;
    if (m_place) {
        const LeasePlace::RewriteOutcome rewrite = m_place->rewrite(
            QLatin1String(LeaseFile::fileName), m_token, LeaseFile::content(writer(), m_token, m_beat + 1));
        if (rewrite == LeasePlace::RewriteOutcome::written)
            ++m_beat;
        if (rewrite == LeasePlace::RewriteOutcome::lost) {
            m_place.reset();
            m_held = false;
            m_lost = true;
            m_takenOver = true;
            m_sightings->noteHeld(m_token, false);
            lost = true;
        }
    }
    m_refreshing = false;
    return lost;
}

bool LeaseMark::end()
{
    // Set before m_held is read, as a take sets m_held before it reads this: of a take under way and this
    // call, at least one sees the other, and the mark goes.
    m_ended = true;
    return m_held;
}

std::expected<void, PreflightFailure> LeaseMark::checkLive() const
{
    if (m_ended)
        return std::unexpected(endedFailure());
    return {};
}

void LeaseMark::release()
{
    const std::lock_guard lock(m_mutex);
    release(lock);
}

void LeaseMark::release(const std::lock_guard<std::mutex>&)
{
    if (!m_place)
        return;
    if (m_place->remove(QLatin1String(LeaseFile::fileName), m_token) == LeasePlace::RemovalOutcome::lost)
        m_takenOver = true;
    m_place.reset();
    m_held = false;
    m_sightings->noteHeld(m_token, false);
}

} // namespace mv

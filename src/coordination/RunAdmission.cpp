#include "coordination/RunAdmission.h"

#include "coordination/FolderKey.h"
#include "google/GoogleAuthManager.h"

#include <algorithm>

namespace mv {

RunAdmission::RunAdmission(GoogleAuthManager& auth, WriterLookup writers)
    : m_auth(auth)
    , m_writers(std::move(writers))
{
}

QString RunAdmission::folderOf(const BackupDestination& destination) const
{
    return folderKey(destination, m_auth.account());
}

std::optional<ActiveRun> RunAdmission::liveWriter(const QString& folder, const RunKey& key) const
{
    return m_writers(folder, key, false);
}

std::optional<ActiveRun> RunAdmission::activeWriter(const QString& folder, const RunKey& key) const
{
    return m_writers(folder, key, true);
}

QString RunAdmission::queuedText(const std::optional<ActiveRun>& writer)
{
    return writer ? writingElsewhereText(*writer) : QStringLiteral("Waiting for a free slot");
}

QString RunAdmission::writingElsewhereText(const ActiveRun& other)
{
    return other.jobName + QStringLiteral(" is already writing to ") + other.destinationPath + u'.';
}

std::optional<QueuedRun> RunAdmission::takeStartable(qint64 active, qint64 limit)
{
    if (active >= std::clamp<qint64>(limit, 1, 4))
        return std::nullopt;
    const auto chosen = std::find_if(m_queue.begin(), m_queue.end(),
        [this](const QueuedRun& queued) { return !activeWriter(folderOf(queued.destination), RunKey {}); });
    if (chosen == m_queue.end())
        return std::nullopt;
    QueuedRun run = std::move(*chosen);
    m_queue.erase(chosen);
    return run;
}

std::optional<QueuedRun> RunAdmission::remove(const RunKey& key)
{
    const auto sameKey = [&key](const QueuedRun& queued) {
        return queued.job.id == key.jobID && queued.destination.id == key.destinationID;
    };
    const auto first = std::find_if(m_queue.cbegin(), m_queue.cend(), sameKey);
    if (first == m_queue.cend())
        return std::nullopt;
    QueuedRun removed = *first;
    m_queue.removeIf(sameKey);
    return removed;
}

} // namespace mv

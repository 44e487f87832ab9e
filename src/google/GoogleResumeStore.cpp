/*
 * Keeps two JSON files next to each other, one of upload session URLs and one of files' MD5
 * records, both keyed by the caller's key and honoured only while the file's size and modification
 * time still match. Both are read at construction, pruned by age, and guarded by one mutex;
 * methods ending in Locked expect it to be held. Sessions are written at each change, while
 * records are written at most once per recordSaveInterval and otherwise by flushRecords(). Content
 * that does not decode is copied aside and that set starts out empty; a failed save is only
 * logged.
 */
#include "google/GoogleResumeStore.h"

#include "google/ResumeStoreJson.h"
#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/FileSystemError.h"
#include "platform/Clock.h"
#include "platform/OwnFile.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <vector>

namespace mv {

namespace {

std::optional<double> seconds(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    // Keeps milliseconds as a fraction: 1500 ms since the epoch gives 1.5.
    return date->toMSecsSinceEpoch() / 1000.0;
}

// Same size, and either no time on both sides or times less than half a second apart.
bool matches(qint64 recordSize, const std::optional<double>& recordModified, qint64 size,
    const std::optional<QDateTime>& modified)
{
    // Example: a record of 1000 bytes at 100.2 s matches a file of 1000 bytes at 100.6 s (0.4
    // apart); a time on one side only never matches.
    const auto fileModified = seconds(modified);
    if (recordSize != size || recordModified.has_value() != fileModified.has_value())
        return false;
    return !recordModified || std::abs(*recordModified - *fileModified) < 0.5;
}

// "google-resume.json" gives "google-resume.sessions.json".
QString sessionPathFor(const QString& recordPath)
{
    // An empty record path gives an empty session path, which turns off reading and saving
    // sessions; a path without a suffix just gets ".sessions.json" appended.
    if (recordPath.isEmpty())
        return {};
    const QFileInfo info(recordPath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? recordPath : recordPath.chopped(suffix.size() + 1);
    return base + QStringLiteral(".sessions.json");
}

// Never through a link, and only from a regular file: a pipe would hold the launch.
std::optional<QByteArray> readAll(const QString& path)
{
    const auto opened = OwnFile::open(path, O_RDONLY);
    QFile file;
    // A file that cannot be opened is treated like an absent one, and the store starts without it.
    if (!opened || !file.open(opened->get(), QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A plain, owner-only copy of an undecodable file, kept for whoever looks into it; failures are ignored.
void keepCorruptCopy(const QString& folder, const QString& stem, const QByteArray& bytes, double now)
{
    // The name carries the whole seconds of the current time: stem "google-resume" at 12345.6 s
    // gives "google-resume.corrupt-12345.json"; a second copy in the same second replaces the
    // first.
    const QString name = stem + QStringLiteral(".corrupt-") + QString::number(static_cast<qint64>(now))
        + QStringLiteral(".json");
    const auto opened = OwnFile::open(QDir(folder).filePath(name), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QFile copy;
    if (opened && copy.open(opened->get(), QIODevice::WriteOnly))
        copy.write(bytes);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The folder is created before the atomic write; a FileSystemError thrown here is caught and
    // logged by the save methods.
    AppPaths::ensureDirectories(QFileInfo(path).absolutePath());
    AtomicFile::writeOwn(path, bytes);
}

} // namespace

GoogleResumeStore::GoogleResumeStore(const QString& recordPath, Clock& clock, SystemLog& log)
    : m_clock(&clock)
    , m_log(&log)
    , m_recordPath(recordPath)
    , m_sessionPath(sessionPathFor(recordPath))
{
    // Records are loaded at once, so a store is usable as soon as it is constructed.
    load();
}

GoogleResumeStore::GoogleResumeStore(const QString& recordPath)
    : GoogleResumeStore(recordPath, Clock::system(), SystemLog::system())
{
}

double GoogleResumeStore::nowSeconds() const
{
    return m_clock->now().toMSecsSinceEpoch() / 1000.0;
}

void GoogleResumeStore::load()
{
    const QMutexLocker lock(&m_lock);
    // What another user could have written there is no record of ours; saving then fails and says why.
    if (!m_recordPath.isEmpty()) {
        // A refused folder stops loading before either file is read, so sessions and records both
        // stay empty.
        if (const std::optional<QString> refusal
            = AppPaths::refusal(QFileInfo(m_recordPath).absolutePath())) {
            m_log->write(QStringLiteral("Google Drive resume records were not read: %1").arg(*refusal));
            return;
        }
    }
    if (!m_sessionPath.isEmpty()) {
        if (const auto bytes = readAll(m_sessionPath)) {
            if (auto sessions = ResumeStoreJson::decodeSessions(*bytes))
                m_sessions = std::move(*sessions);
            else
                keepCorruptCopy(QFileInfo(m_sessionPath).absolutePath(),
                    QStringLiteral("google-resume-sessions"), *bytes, nowSeconds());
        }
    }
    if (!m_recordPath.isEmpty()) {
        if (const auto bytes = readAll(m_recordPath)) {
            if (auto records = ResumeStoreJson::decodeRecords(*bytes))
                m_records = std::move(*records);
            else
                keepCorruptCopy(QFileInfo(m_recordPath).absolutePath(), QStringLiteral("google-resume"),
                    *bytes, nowSeconds());
        }
    }
    // Pruning after decoding drops entries that have expired since they were last saved.
    pruneSessionsLocked();
    pruneRecordsLocked();
}

void GoogleResumeStore::pruneSessionsLocked()
{
    // Age is counted from an entry's last update: one updated more than sessionLifetime seconds
    // ago is dropped.
    const double oldest = nowSeconds() - sessionLifetime;
    m_sessions.removeIf([oldest](const auto& entry) { return entry.value().updated < oldest; });
}

void GoogleResumeStore::pruneRecordsLocked()
{
    const double oldest = nowSeconds() - recordLifetime;
    m_records.removeIf([oldest](const auto& entry) { return entry.value().updated < oldest; });
    // Over the cap, nth_element with a newest-first order puts the recordCap newest records in
    // front and removes the rest; with a cap of 3 and 5 records, the 2 oldest go.
    if (m_records.size() <= recordCap)
        return;
    std::vector<std::pair<double, QString>> byAge;
    byAge.reserve(m_records.size());
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        byAge.emplace_back(it->updated, it.key());
    const auto keep = byAge.begin() + recordCap;
    std::nth_element(
        byAge.begin(), keep, byAge.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = keep; it != byAge.end(); ++it)
        m_records.remove(it->second);
}

void GoogleResumeStore::saveSessionsLocked()
{
    // Without a path, sessions are kept in memory only.
    if (m_sessionPath.isEmpty())
        return;
    // Pruned before writing, so the file never carries entries that are already expired.
    pruneSessionsLocked();
    try {
        writeFile(m_sessionPath, ResumeStoreJson::encodeSessions(m_sessions));
    } catch (const FileSystemError& error) {
        m_log->write(
            QStringLiteral("Google Drive upload sessions could not be saved: %1").arg(error.description()));
    }
}

void GoogleResumeStore::saveRecordsLocked()
{
    if (m_recordPath.isEmpty())
        return;
    pruneRecordsLocked();
    try {
        writeFile(m_recordPath, ResumeStoreJson::encodeRecords(m_records));
        // The dirty flag and the save time change only on success, so after a failed save the next
        // storeMD5() tries again at once.
        m_recordsDirty = false;
        m_lastRecordSave = nowSeconds();
    } catch (const FileSystemError& error) {
        m_log->write(
            QStringLiteral("Google Drive resume records could not be saved: %1").arg(error.description()));
    }
}

std::optional<QString> GoogleResumeStore::sessionURL(
    const QString& key, qint64 size, const std::optional<QDateTime>& modified)
{
    const QMutexLocker lock(&m_lock);
    const auto it = m_sessions.constFind(key);
    if (it == m_sessions.cend())
        return std::nullopt;
    // A stale or mismatched session is erased and saved at once, so it is not offered again.
    if (matches(it->size, it->modified, size, modified) && nowSeconds() - it->updated < sessionLifetime)
        return it->url;
    m_sessions.erase(it);
    saveSessionsLocked();
    return std::nullopt;
}

void GoogleResumeStore::storeSessionURL(
    const QString& url, const QString& key, qint64 size, const std::optional<QDateTime>& modified)
{
    const QMutexLocker lock(&m_lock);
    // Inserting replaces any session already stored under the same key and restarts its age.
    m_sessions.insert(key, SessionRecord { size, seconds(modified), url, nowSeconds() });
    saveSessionsLocked();
}

void GoogleResumeStore::removeSession(const QString& key)
{
    const QMutexLocker lock(&m_lock);
    // The file is rewritten only when an entry was actually removed.
    if (m_sessions.remove(key) > 0)
        saveSessionsLocked();
}

std::optional<QString> GoogleResumeStore::md5(
    const QString& key, qint64 size, const std::optional<QDateTime>& modified) const
{
    const QMutexLocker lock(&m_lock);
    const auto it = m_records.constFind(key);
    // Age is not checked here: an old record still answers until a prune at load or save removes
    // it.
    if (it == m_records.cend() || !matches(it->size, it->modified, size, modified))
        return std::nullopt;
    return it->md5;
}

void GoogleResumeStore::storeMD5(
    const QString& md5, const QString& key, qint64 size, const std::optional<QDateTime>& modified)
{
    // An empty checksum is ignored and leaves any existing record as it was.
    if (md5.isEmpty())
        return;
    const QMutexLocker lock(&m_lock);
    m_records.insert(key, FileRecord { size, seconds(modified), md5, nowSeconds() });
    m_recordsDirty = true;
    // Records changed within recordSaveInterval of the last save stay in memory until a later
    // change or flushRecords() writes them.
    if (nowSeconds() - m_lastRecordSave >= recordSaveInterval)
        saveRecordsLocked();
}

void GoogleResumeStore::flushRecords()
{
    const QMutexLocker lock(&m_lock);
    // Writes only what changed since the last successful save.
    if (m_recordsDirty)
        saveRecordsLocked();
}

} // namespace mv

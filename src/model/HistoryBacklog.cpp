/*
 * Keeps a run history's unwritten rows in a fixed-size file of its own. reserve() creates the file
 * and allocates its room ahead of time. write() encodes rows with encode() and overwrites the file
 * from the start, and read() decodes them back with decode(), rejecting the whole file if any row
 * fails. Every open goes through openOwnFile(), which refuses links and anything that is not a
 * regular file; counts travel as decimal text and enums as their raw strings.
 */
#include "model/HistoryBacklog.h"

#include "model/SqlStatement.h"
#include "model/UuidText.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The history's own file, never one a link leads to, and only a regular file.
FileDescriptor openOwnFile(const QString& path, int flags)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a link, and the 0600 mode
    // applies only when O_CREAT makes a new file.
    FileDescriptor file(::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status { };
    // A descriptor to a folder or device is closed again and errno is set to EINVAL. Callers then
    // see a failed open they can tell apart from a missing file (ENOENT).
    if (file.get() >= 0 && (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        file.reset();
        errno = EINVAL;
    }
    return file;
}

QJsonValue optionalText(const std::optional<QString>& text)
{
    // None is stored as JSON null, which optionalTextAt reads back as none.
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonObject encode(const HistoryBacklog::Row& row)
{
    const BackupRunRecord& r = row.record;
    return {
        { QStringLiteral("started"), row.started },
        { QStringLiteral("id"), uuidText(r.id) },
        { QStringLiteral("job_id"), uuidText(r.jobID) },
        { QStringLiteral("job_name"), r.jobName },
        { QStringLiteral("source_path"), r.sourcePath },
        { QStringLiteral("destination_id"), uuidText(r.destinationID) },
        { QStringLiteral("destination_name"), r.destinationName },
        { QStringLiteral("destination_path"), r.destinationPath },
        { QStringLiteral("mode"), toString(r.mode) },
        { QStringLiteral("trigger"), toString(r.trigger) },
        { QStringLiteral("started_at"), toEpochSeconds(r.startedAt) },
        { QStringLiteral("ended_at"), r.endedAt ? QJsonValue(toEpochSeconds(*r.endedAt)) : QJsonValue() },
        { QStringLiteral("result"), toString(r.result) },
        // Counts as text: a JSON number holds only 53 bits exactly.
        { QStringLiteral("bytes_transferred"), QString::number(r.bytesTransferred) },
        { QStringLiteral("files_copied"), QString::number(r.filesCopied) },
        { QStringLiteral("files_updated"), QString::number(r.filesUpdated) },
        { QStringLiteral("files_deleted"), QString::number(r.filesDeleted) },
        { QStringLiteral("error_summary"), optionalText(r.errorSummary) },
        { QStringLiteral("log_path"), optionalText(r.logPath) },
        { QStringLiteral("log_truncated"), r.logTruncated },
    };
}

// A missing key or a non-string value reads as empty text, which matches no case.
template <typename E> std::optional<E> enumAt(const QJsonObject& object, const QString& key)
{
    return enumFromString<E>(object.value(key).toString());
}

std::optional<QUuid> uuidAt(const QJsonObject& object, const QString& key)
{
    return readUuid(object.value(key).toString().toLatin1());
}

std::optional<qint64> countAt(const QJsonObject& object, const QString& key)
{
    // Counts are stored as text, so a missing key, a JSON number, or text that is not a whole
    // number all read as none.
    bool ok = false;
    const qint64 count = object.value(key).toString().toLongLong(&ok);
    return ok ? std::optional(count) : std::nullopt;
}

std::optional<QString> optionalTextAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<HistoryBacklog::Row> decode(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto id = uuidAt(o, QStringLiteral("id"));
    const auto jobID = uuidAt(o, QStringLiteral("job_id"));
    const auto destinationID = uuidAt(o, QStringLiteral("destination_id"));
    const auto mode = enumAt<BackupMode>(o, QStringLiteral("mode"));
    const auto trigger = enumAt<RunTrigger>(o, QStringLiteral("trigger"));
    const auto result = enumAt<RunResult>(o, QStringLiteral("result"));
    const auto bytes = countAt(o, QStringLiteral("bytes_transferred"));
    const auto copied = countAt(o, QStringLiteral("files_copied"));
    const auto updated = countAt(o, QStringLiteral("files_updated"));
    const auto deleted = countAt(o, QStringLiteral("files_deleted"));
    const QJsonValue startedAt = o.value(QStringLiteral("started_at"));
    const QJsonValue endedAt = o.value(QStringLiteral("ended_at"));
    // Ids, enums, counts and the start time are required, and ended_at must be present as either a
    // number or null. Names, paths and the two flags fall back to empty or false.
    if (!id || !jobID || !destinationID || !mode || !trigger || !result || !bytes || !copied || !updated
        || !deleted || !startedAt.isDouble() || !(endedAt.isDouble() || endedAt.isNull()))
        return std::nullopt;
    HistoryBacklog::Row row;
    row.started = o.value(QStringLiteral("started")).toBool();
    BackupRunRecord& r = row.record;
    r.id = *id;
    r.jobID = *jobID;
    r.jobName = o.value(QStringLiteral("job_name")).toString();
    r.sourcePath = o.value(QStringLiteral("source_path")).toString();
    r.destinationID = *destinationID;
    r.destinationName = o.value(QStringLiteral("destination_name")).toString();
    r.destinationPath = o.value(QStringLiteral("destination_path")).toString();
    r.mode = *mode;
    r.trigger = *trigger;
    r.startedAt = fromEpochSeconds(startedAt.toDouble());
    if (endedAt.isDouble())
        r.endedAt = fromEpochSeconds(endedAt.toDouble());
    r.result = *result;
    r.bytesTransferred = *bytes;
    r.filesCopied = *copied;
    r.filesUpdated = *updated;
    r.filesDeleted = *deleted;
    r.errorSummary = optionalTextAt(o, QStringLiteral("error_summary"));
    r.logPath = optionalTextAt(o, QStringLiteral("log_path"));
    r.logTruncated = o.value(QStringLiteral("log_truncated")).toBool();
    return row;
}

} // namespace

HistoryBacklog::HistoryBacklog(QString path)
    : m_path(std::move(path))
{
}

bool HistoryBacklog::reserve()
{
    // O_CREAT without O_EXCL opens an existing file as it is, so rows kept earlier survive a new
    // reservation.
    const FileDescriptor file = openOwnFile(m_path, O_RDWR | O_CREAT);
    if (file.get() < 0)
        return false;
    // Allocating leaves what the file holds as it is.
    if (::posix_fallocate(file.get(), 0, reservedBytes) == 0)
        return true;
    struct stat status { };
    // Without room, an empty file is removed, while one already holding rows is kept so they are
    // not lost.
    if (::fstat(file.get(), &status) == 0 && status.st_size == 0)
        QFile::remove(m_path);
    return false;
}

std::expected<std::vector<HistoryBacklog::Row>, QString> HistoryBacklog::read() const
{
    const FileDescriptor file = openOwnFile(m_path, O_RDONLY);
    if (file.get() < 0) {
        if (errno == ENOENT)
            return std::vector<Row>();
        return std::unexpected(systemText(errno));
    }
    // At most the reserved room is read, and anything past it is ignored.
    QByteArray bytes(reservedBytes, '\0');
    qsizetype size = 0;
    // The loop continues after short reads and retries reads cut off by a signal; a read of zero
    // marks the end of the file.
    while (size < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + size, size_t(bytes.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(systemText(errno));
        if (got == 0)
            break;
        size += got;
    }
    // The first NUL ends the rows. write() never shortens the file, so when 50 bytes of rows are
    // replaced by 30 bytes and a NUL, the stale bytes beyond are cut off here. A freshly reserved
    // file reads as zeros, and so as no rows.
    const qsizetype end = bytes.indexOf('\0');
    bytes.truncate(end < 0 ? size : std::min(end, size));
    std::vector<Row> rows;
    if (bytes.isEmpty())
        return rows;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QString unknown = QStringLiteral("it holds no runs the history kept");
    if (!document.isArray())
        return std::unexpected(unknown);
    // One row that does not decode rejects the whole file rather than returning part of it.
    for (const QJsonValue& value : document.array()) {
        std::optional<Row> row = decode(value);
        if (!row)
            return std::unexpected(unknown);
        rows.push_back(std::move(*row));
    }
    return rows;
}

bool HistoryBacklog::write(const std::vector<Row>& rows)
{
    QJsonArray array;
    for (const Row& row : rows)
        array.append(encode(row));
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact) + '\0';
    // Checked before the file is opened, so rows too large for the room leave the rows held before
    // untouched.
    if (bytes.size() > reservedBytes)
        return false;
    // There is no O_CREAT here, so without a prior reserve() there is no file and the write fails.
    const FileDescriptor file = openOwnFile(m_path, O_WRONLY);
    if (file.get() < 0)
        return false;
    for (qsizetype written = 0; written < bytes.size();) {
        // Writes at explicit offsets from the start and never shortens the file, so its size and
        // reserved room stay as allocated.
        const ssize_t wrote
            = ::pwrite(file.get(), bytes.constData() + written, size_t(bytes.size() - written), written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        written += wrote;
    }
    return ::fdatasync(file.get()) == 0;
}

void HistoryBacklog::remove()
{
    // The result is ignored, so a file that is already gone is no error.
    QFile::remove(m_path);
}

} // namespace mv

#include "model/LogMaintenance.h"

#include "model/AppPaths.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mv::LogMaintenance {

namespace {

// A moment as whole seconds since the epoch and the nanoseconds within that second.
using Moment = std::pair<qint64, qint64>;

Moment momentOf(qint64 msecsSinceEpoch)
{
    qint64 seconds = msecsSinceEpoch / 1000;
    qint64 millis = msecsSinceEpoch % 1000;
    if (millis < 0) {
        --seconds;
        millis += 1000;
    }
    return { seconds, millis * 1'000'000 };
}

// The names the program gives its logs: a backup run's "<job id>-<destination id>-<Unix seconds>.log", and
// "<kind>-<id>.log" for Drive runs, restores and previews ("google-", "restore-", "mirror-preview-" …).
bool isLogName(const QString& name)
{
    static const QRegularExpression logName(
        QStringLiteral(R"(^(?:%1-%1-[0-9]+|[a-z]+(?:-[a-z]+)*-%1)\.log$)")
            .arg(QStringLiteral("[0-9A-Fa-f]{8}(?:-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}")));
    return logName.match(name).hasMatch();
}

} // namespace

std::expected<void, QString> prune(int days, const Clock& clock)
{
    if (days <= 0)
        return {};
    const QString support = AppPaths::supportDirectory();
    if (std::optional<QString> refusal = AppPaths::refusal(support, AppPaths::logsDirectory(support)))
        return std::unexpected(std::move(*refusal));
    const Moment cutOff = momentOf(clock.now().toMSecsSinceEpoch() - qint64(days) * 86'400 * 1000);

    // Entries are looked at and removed relative to the folder opened, never through a path that could lead
    // elsewhere meanwhile.
    const FileDescriptor folder(::open(QFile::encodeName(AppPaths::logsDirectory(support)).constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return {}; // no Logs folder yet: nothing to prune
    const int listed = ::dup(folder.get());
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return {};
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!isLogName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat info { };
        if (::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (Moment { info.st_mtim.tv_sec, info.st_mtim.tv_nsec } < cutOff)
            ::unlinkat(folder.get(), entry->d_name, 0);
    }
    ::closedir(listing);
    return {};
}

} // namespace mv::LogMaintenance

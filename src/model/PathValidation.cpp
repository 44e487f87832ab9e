/*
 * Normalizes local paths (expanding a leading ~, making them absolute, resolving the links of what
 * exists) and checks the paths a job uses. Each check returns a PathValidationError with an
 * optional hint, or none. Containment is decided by path prefix first. Failing that, it compares
 * device and inode while walking up from the inner path, so bind mounts and shares mounted twice
 * are caught. Every public check normalizes its own inputs, so callers may pass paths as typed.
 */
#include "model/PathValidation.h"

#include "model/AppPaths.h"
#include "model/BackupDestination.h"
#include "model/DemoData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::PathValidation {

namespace {

PathValidationError error(const char* message, std::optional<QString> recovery = std::nullopt)
{
    return PathValidationError(QString::fromUtf8(message), std::move(recovery));
}

bool hasAccess(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

bool matchesWhole(const QString& text, const char* pattern)
{
    // The pattern is compiled on every call and anchored, so it must match the whole text, not
    // just part of it.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return expression.match(text).hasMatch();
}

// Resolves the links of the longest leading part of `absolute` that exists and keeps the rest as written.
QString resolveExistingPart(const QString& absolute)
{
    QString existing = absolute;
    QString rest;
    while (true) {
        // canonicalFilePath is empty for a path that does not exist, so components move from the
        // end into rest until a leading part exists. For example, /a/link/new/x with only /a/link
        // existing gives the canonical /a/link followed by /new/x.
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        // Only "/x" is left and even it does not exist, so the path comes back unresolved.
        if (slash <= 0)
            return absolute;
        const QString component = existing.mid(slash + 1);
        rest = rest.isEmpty() ? component : component + u'/' + rest;
        existing = existing.left(slash);
    }
}

// A folder as the file system knows it, whatever path it is reached by: a bind mount, or a share mounted
// twice, shows one folder under two paths.
struct Folder {
    dev_t device;
    ino_t inode;
    bool operator==(const Folder&) const = default;
};

std::optional<Folder> folderAt(const QString& path)
{
    struct stat status { };
    // Anything that cannot be stat'ed or is not a directory has no Folder, so a missing outer
    // folder never matches.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return Folder { status.st_dev, status.st_ino };
}

QString parentOf(const QString& normalized)
{
    const qsizetype slash = normalized.lastIndexOf(u'/');
    // The parent of "/a" is "/", and the parent of "/" is "/" too.
    return slash <= 0 ? QStringLiteral("/") : normalized.left(slash);
}

// The path of the normalized `inner` below the normalized `outer` ("" when they are one folder): by their
// paths, or by the folders met on the way up from `inner` (from what exists of it) to the root.
std::optional<QString> within(const QString& inner, const QString& outer)
{
    if (inner.isEmpty() || outer.isEmpty())
        return std::nullopt;
    if (inner == outer)
        return QString();
    // The added slash keeps /data/photos2 from counting as inside /data/photos.
    const QString prefix = outer.endsWith(u'/') ? outer : outer + u'/';
    if (inner.startsWith(prefix))
        return inner.mid(prefix.size());
    const std::optional<Folder> target = folderAt(outer);
    if (!target)
        return std::nullopt;
    // Walks up from inner, including parts that do not exist (folderAt gives none for them), until
    // a folder matches outer or the root has been tried. For example, inner /mnt/b/x with outer
    // /srv/a bind-mounted at /mnt/b: /mnt/b/x fails, then /mnt/b matches, giving "x".
    for (QString path = inner;; path = parentOf(path)) {
        if (folderAt(path) == target)
            return path == inner ? QString() : inner.mid(path == QStringLiteral("/") ? 1 : path.size() + 1);
        if (path == QStringLiteral("/"))
            return std::nullopt;
    }
}

bool liesWithin(const QString& inner, const QString& outer)
{
    return within(inner, outer).has_value();
}

bool sameFolder(const QString& first, const QString& second)
{
    // Equal strings count as one folder even when neither exists; otherwise both must be existing
    // directories with the same device and inode.
    if (first == second)
        return true;
    const std::optional<Folder> folder = folderAt(first);
    return folder && folder == folderAt(second);
}

std::optional<PathValidationError> supportsWrites(const QString& path)
{
    const QString normalized = normalize(path);
    const QFileInfo info(normalized);
    // A destination that does not exist yet is not refused here.
    if (!info.exists())
        return std::nullopt;
    if (!info.isDir())
        return error("The destination is a file, not a folder.");
    // access checks with the process's real user and group ids.
    if (!hasAccess(normalized, W_OK))
        return error("The destination folder is read only.",
            QStringLiteral("Choose another folder or change its permissions in your file manager."));
    return std::nullopt;
}

} // namespace

QString normalize(const QString& path)
{
    QString expanded = path;
    // Only "~" alone or "~/…" is expanded, and before trimming, so "~other" and " ~/x" stay as
    // written.
    if (expanded.startsWith(u'~') && (expanded.size() == 1 || expanded[1] == u'/'))
        expanded = QDir::homePath() + expanded.mid(1);
    const QString trimmed = expanded.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Relative paths resolve against the current directory. cleanPath removes "." and ".." by text
    // before any link is resolved.
    return resolveExistingPart(QDir::cleanPath(QDir::current().absoluteFilePath(trimmed)));
}

QString normalizeRemotePath(const QString& path)
{
    QString trimmed = path.trimmed();
    // Trailing slashes go, but a lone "/" stays: "/backups//" becomes "/backups".
    while (trimmed.endsWith(u'/') && trimmed.size() >= 2)
        trimmed.chop(1);
    return trimmed;
}

std::optional<QString> pathWithin(const QString& inner, const QString& outer)
{
    return within(normalize(inner), normalize(outer));
}

bool overlaps(const QString& first, const QString& second)
{
    const QString a = normalize(first);
    const QString b = normalize(second);
    // Containment either way counts, and equal paths count too.
    return liesWithin(a, b) || liesWithin(b, a);
}

std::optional<PathValidationError> validateSource(const QString& path)
{
    const QString normalized = normalize(path);
    if (normalized.isEmpty())
        return error("Choose a source folder.", QStringLiteral("The backup needs a folder to read."));
    const QFileInfo info(normalized);
    if (!info.exists())
        return error("The source folder is not available.",
            QStringLiteral("Reconnect the drive or choose another folder."));
    if (!info.isDir())
        return error("The source is a file, not a folder.", QStringLiteral("Choose a folder instead."));
    if (!hasAccess(normalized, R_OK))
        return error("Marrowvale cannot read this folder.",
            QStringLiteral("Check the folder permissions, or choose a folder you own."));
    return std::nullopt;
}

std::optional<PathValidationError> validateLocalDestination(const QString& source, const QString& destination)
{
    const QString normalizedSource = normalize(source);
    const QString normalizedDestination = normalize(destination);
    if (normalizedDestination.isEmpty())
        return error("Choose a destination folder.");
    if (normalizedDestination == QStringLiteral("/"))
        return error("The whole disk cannot be a backup destination.");
    // Checked before overlap, so the same folder reached by two paths gets its own message.
    if (sameFolder(normalizedDestination, normalizedSource))
        return error("The source and destination are the same folder.",
            QStringLiteral("Choose a folder outside the source."));
    if (overlaps(normalizedSource, normalizedDestination))
        return error("The source and destination overlap.",
            QStringLiteral("Keep the backup destination outside the source folder, and the source outside "
                           "the destination."));
    // Marrowvale prunes its own files there, and a backup inside would be pruned with them. The demo lays out
    // its own backups in a folder of it that nothing prunes.
    const QString support = normalize(AppPaths::supportDirectory());
    // A destination inside the demo folder is the one exception allowed within the support folder.
    if (liesWithin(normalizedDestination, support)
        && !liesWithin(normalizedDestination, normalize(DemoData::folder(support))))
        return error("The destination is inside Marrowvale's own folder.",
            QStringLiteral("Choose a folder outside %1: Marrowvale deletes old files there.")
                .arg(QDir::toNativeSeparators(support)));
    return std::nullopt;
}

std::optional<PathValidationError> validateRemotePath(const QString& path)
{
    const QString normalized = normalizeRemotePath(path);
    if (normalized.isEmpty())
        return error("Enter a folder on the server.");
    if (normalized.contains(u'\n') || normalized.contains(u'\r') || normalized.contains(QChar(0)))
        return error("The remote folder contains an invalid character.");
    // A leading ~ is accepted as well as an absolute path.
    if (!normalized.startsWith(u'/') && !normalized.startsWith(u'~'))
        return error("Use an absolute remote folder.",
            QStringLiteral("For example /backups/documents or ~/backups/documents."));
    return std::nullopt;
}

std::optional<PathValidationError> validateSSHUser(const QString& user)
{
    // A leading "-" would reach ssh as an option instead of a user name.
    if (!matchesWhole(user, "[A-Za-z0-9._-]+") || user.startsWith(u'-'))
        return error("The SSH user name is not valid.");
    return std::nullopt;
}

std::optional<PathValidationError> validateSSHHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return error("Enter the server name or address.");
    // Brackets and colons let IPv6 addresses such as [::1] through; a leading "-" is refused
    // separately below.
    if (!matchesWhole(trimmed, R"([A-Za-z0-9._:\[\]-]+)"))
        return error("The server name contains unsupported characters.");
    if (trimmed.startsWith(u'-'))
        return error("The server name is not valid.");
    return std::nullopt;
}

std::optional<PathValidationError> validateDestination(const BackupDestination& destination)
{
    switch (destination.kind) {
    case DestinationKind::local:
    case DestinationKind::network: {
        const QString normalized = normalize(destination.path);
        if (normalized.isEmpty())
            return error("Choose a destination folder.");
        // A missing destination passes when its parent folder exists. Only a missing parent is
        // reported as an unavailable drive.
        if (!QFileInfo::exists(normalized) && !QFileInfo(normalized).dir().exists())
            return error("The destination drive is not available.",
                QStringLiteral("Reconnect %1 and try again.").arg(destination.name));
        return supportsWrites(normalized);
    }
    case DestinationKind::ssh:
        if (auto problem = validateSSHUser(destination.user))
            return problem;
        if (auto problem = validateSSHHost(destination.host))
            return problem;
        // Ports outside the TCP range are refused before the remote path is checked.
        if (destination.port < 1 || destination.port > 65535)
            return error("The port must be between 1 and 65535.");
        if (auto problem = validateRemotePath(destination.path))
            return problem;
        // An empty identity file is allowed; a given one must exist after ~ expansion and
        // normalization.
        if (!destination.identityFile.isEmpty() && !QFileInfo::exists(normalize(destination.identityFile)))
            return error("The SSH identity file was not found.",
                QStringLiteral("Choose the private key again, for example ~/.ssh/id_ed25519."));
        return std::nullopt;
    case DestinationKind::googleDrive:
        // Whitespace alone counts as no folder name.
        if (destination.googleFolderName.trimmed().isEmpty())
            return error("Choose a Google Drive folder name.");
        return std::nullopt;
    }
    // A kind not handled by the cases above passes unchecked.
    return std::nullopt;
}

} // namespace mv::PathValidation

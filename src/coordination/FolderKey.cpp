/*
 * Builds the key for the folder a destination writes to. SSH and Google Drive keys come from the
 * destination's fields alone, and any other kind falls through to its normalised path, which asks
 * the disk.
 */
#include "coordination/FolderKey.h"

#include "drive/RunPlanning.h"
#include "model/BackupDestination.h"
#include "model/PathValidation.h"

namespace mv {

QString folderKey(const BackupDestination& destination)
{
    if (const std::optional<QString> known = folderKeyWithoutDisk(destination))
        return *known;
    return QStringLiteral("file:") + PathValidation::normalize(destination.path);
}

std::optional<QString> folderKeyWithoutDisk(const BackupDestination& destination)
{
    switch (destination.kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        return std::nullopt;
    case DestinationKind::ssh: {
        QString host = destination.host.trimmed().toLower();
        // A host written as an IPv6 literal, such as "[::1]" or "::1", gives one key either way
        // because the brackets are stripped.
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        return QStringLiteral("ssh:%1@%2:%3:%4")
            .arg(destination.user, host, QString::number(destination.port),
                PathValidation::normalizeRemotePath(destination.path));
    }
    case DestinationKind::googleDrive:
        return QStringLiteral("drive:%1/%2")
            .arg(
                QString::fromLatin1(GoogleDriveEngine::applicationFolderName), destination.driveFolderName());
    }
    return std::nullopt;
}

} // namespace mv

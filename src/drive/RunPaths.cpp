/*
 * Helpers for relative paths, which are handled as plain strings with "/" between their parts.
 */
#include "drive/RunPaths.h"

namespace mv::GoogleDriveEngine {

QString fileKey(const QString& folderID, const QString& relativePath)
{
    return folderID + QChar(0x1f) + relativePath;
}

QString parentPath(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool isAtOrBelow(const QString& relativePath, const QString& folder)
{
    // The check on the next character keeps "a/bc" from counting as below "a/b", while "a/b/c"
    // does.
    return relativePath.startsWith(folder)
        && (relativePath.size() == folder.size() || relativePath.at(folder.size()) == QLatin1Char('/'));
}

} // namespace mv::GoogleDriveEngine

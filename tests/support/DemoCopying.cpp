/*
 * Walks every file below the demo's Backups folder, hidden ones too, and stops at the first one
 * that lies in a partial folder and whose name holds `name`.
 */
#include "support/DemoCopying.h"

#include "engine/place/PartialFolder.h"

#include <QDir>
#include <QDirIterator>

namespace mv::test {

bool copyingIntoDemoBackups(const QString& support, const QString& name)
{
    QDirIterator files(QDir(support).filePath(QStringLiteral("Demo/Backups")), QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // The slashes on both sides match a whole folder name, not part of one.
        if (file.contains(QLatin1Char('/') + QLatin1String(PartialFolder::folderName) + u'/')
            && files.fileName().contains(name))
            return true;
    }
    return false;
}

} // namespace mv::test

#include "support/DemoCopying.h"

#include "engine/PartialFolder.h"

#include <QDir>
#include <QDirIterator>

namespace mv::test {

bool copyingIntoDemoBackups(const QString& support)
{
    QDirIterator files(QDir(support).filePath(QStringLiteral("Demo/Backups")), QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (files.hasNext())
        if (files.next().contains(QLatin1Char('/') + QLatin1String(PartialFolder::folderName) + u'/'))
            return true;
    return false;
}

} // namespace mv::test

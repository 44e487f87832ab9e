/*
 * Lists folder contents for assertions: entriesOf reads one level, filesBelow recurses, and
 * temporariesOf filters filesBelow's full paths by file name.
 */
#include "FilesBelow.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace mv::test {

QStringList entriesOf(const QString& folder)
{
    QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorted so that comparisons don't depend on the order in which the directory yields names.
    names.sort();
    return names;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QStringList temporariesOf(const QString& folder, const QString& name)
{
    QStringList found;
    for (const QString& file : filesBelow(folder)) {
        // Only the file name is matched, so a folder whose name holds `name` does not make its
        // files count.
        if (QFileInfo(file).fileName().contains(name))
            found << file;
    }
    return found;
}

} // namespace mv::test

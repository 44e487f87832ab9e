/*
 * Builds a fixed home folder from two lists, files to keep and files in trash or cache folders,
 * and lists real folders the same way; every list handed out is sorted, so tests compare them
 * directly.
 */
#include "support/HomeFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mv::test {

namespace {

// Names that only resemble trash or caches, such as "Projects/Trash", which an exclusion must
// leave.
const QStringList kept { "Documents/report.txt", ".config/editor/cache/state.txt", ".local/share/notes.txt",
    "Projects/Trash/todo.txt", "Projects/.cached", "Media/usb/photo.jpg" };

const QStringList trashAndCaches { ".cache/thumbnails/large/a.png", ".cache/fontconfig/x.cache-8",
    ".local/share/Trash/files/old.txt", ".local/share/Trash/info/old.txt.trashinfo",
    "Media/usb/.Trash-1000/files/gone.jpg", ".Trash/left.txt" };

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

void HomeFolder::write(const QString& root)
{
    for (const QString& relative : files()) {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Each file holds its own relative path as UTF-8, so no two files have the same bytes.
        if (!file.open(QIODevice::WriteOnly) || file.write(relative.toUtf8()) != relative.toUtf8().size())
            qFatal("cannot write %s", qPrintable(path));
    }
}

QStringList HomeFolder::files()
{
    return sorted(kept + trashAndCaches);
}

QStringList HomeFolder::filesBesideTrashAndCaches()
{
    return sorted(kept);
}

QStringList HomeFolder::filesUnder(const QString& root)
{
    QStringList found;
    // Hidden, so dot folders such as ".cache" are walked; only files are listed, not empty
    // folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    return sorted(found);
}

} // namespace mv::test

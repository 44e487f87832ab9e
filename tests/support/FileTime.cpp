#include "FileTime.h"

#include <QFile>

namespace mv::test {

bool setModified(const QString& path, const QDateTime& when)
{
    // Qt sets a file's times only through an open file.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace mv::test

#pragma once

#include <QDateTime>
#include <QString>

namespace mv::test {

// Sets the modification time of the regular file at `path`; false when it cannot be opened or set.
bool setModified(const QString& path, const QDateTime& when);

} // namespace mv::test

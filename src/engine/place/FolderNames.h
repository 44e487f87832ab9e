#pragma once

#include <QByteArray>
#include <QList>

namespace mv::FolderNames {

// The names in the folder open at `folder` (but "." and ".."), read whole before anything in it is changed;
// none when it cannot be listed. The descriptor stays the caller's, and its position does not matter.
QList<QByteArray> in(int folder);

} // namespace mv::FolderNames

#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QString>

// The one way down into a destination: from a folder opened once, each part of a path opened relative to the
// one before as a real folder, never through a link and never up. Another user who may write there can swap
// any name on the way for a link at any moment; what such a walk opened is the folder it checked, whatever
// the names say afterwards.
namespace mv::FolderWalk {

// `path` opened as a folder: where a walk starts, the folder the person chose (reached as they named it).
FileDescriptor start(const QString& path);

// The folder open at `folder` itself when `relative` is empty, else the folder `relative` (parts separated by
// slashes) below it; an invalid descriptor when a part is missing, is not a real folder, or is "..".
FileDescriptor below(int folder, const QString& relative);

// The folder `name` in the folder open at `folder`, opened only when it is a real folder, never a link.
FileDescriptor into(int folder, const QByteArray& name);

} // namespace mv::FolderWalk

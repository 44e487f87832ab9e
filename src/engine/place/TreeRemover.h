#pragma once

#include "engine/run/FolderIdentity.h"

#include <QString>

#include <expected>
#include <optional>

namespace mv::TreeRemover {

// Removes `path` and, when it is a real folder, everything inside it. A symbolic link is never followed:
// the link itself is removed, whether it is `path` or an entry below it. Fails with what stopped the
// removal, such as "Permission denied (/backup/2026-12-10_120000/notes.txt)"; whatever
// was removed before the failure stays removed. A folder inside that its owner may not write to (a copy
// keeps its source's mode) is opened up first, since it is going too. The removal never crosses into another
// file system: a folder inside on which something is mounted (a bind mount of an outside folder, say) is
// left whole, and the removal answers that it could not finish.
std::expected<void, QString> remove(const QString& path);
// The same for the entry `name` of the folder open at `folder`, found relative to it and never through a
// link; `path` names it in the failure's words. With `only`, it is removed only when it is that folder: it
// is emptied through the folder opened, and its name then goes only while it names an empty folder, so
// that nothing renamed to that name meanwhile loses anything.
std::expected<void, QString> removeAt(int folder, const QByteArray& name, const QString& path,
    const std::optional<FolderIdentity>& only = std::nullopt);

} // namespace mv::TreeRemover

/*
 * Maps the program's own paths to paths relative to a run's folders, through
 * PathValidation::pathWithin, so that a folder reached by another path still counts. A path that
 * is the folder itself is dropped.
 */
#include "model/OwnFiles.h"

#include "model/AppPaths.h"
#include "model/PathValidation.h"

#include <optional>

namespace mv::OwnFiles {

namespace {

// The path of `path` below `folder`; none when it lies elsewhere or is the folder itself.
std::optional<QString> below(const QString& path, const QString& folder)
{
    std::optional<QString> relative = PathValidation::pathWithin(path, folder);
    // An empty relative path means the entry is the folder itself, which names nothing below it.
    if (relative && relative->isEmpty())
        return std::nullopt;
    return relative;
}

} // namespace

QStringList runtimeFilesWithin(const QString& source)
{
    QStringList paths;
    for (const QString& entry : AppPaths::runtimeEntries(AppPaths::supportDirectory())) {
        if (const std::optional<QString> relative = below(entry, source))
            paths.append(*relative);
    }
    return paths;
}

QStringList leftOut(const QString& source, const QString& target)
{
    QStringList paths;
    // The support folder is looked for only in the target, and the runtime files only in the
    // source.
    if (const std::optional<QString> support = below(AppPaths::supportDirectory(), target))
        paths.append(*support);
    paths.append(runtimeFilesWithin(source));
    return paths;
}

} // namespace mv::OwnFiles

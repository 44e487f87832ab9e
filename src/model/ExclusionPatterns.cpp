/*
 * Maps each built-in exclusion to a fixed list of rsync-style patterns, where a pattern ending in
 * a slash names a folder and a star stands for any run of characters.
 */
#include "model/ExclusionPatterns.h"

namespace mv {

QStringList patterns(BuiltInExclusion exclusion)
{
    switch (exclusion) {
    case BuiltInExclusion::finderMetadata:
        return { QStringLiteral(".DS_Store") };
    case BuiltInExclusion::git:
        return { QStringLiteral(".git/") };
    case BuiltInExclusion::nodeModules:
        return { QStringLiteral("node_modules/") };
    case BuiltInExclusion::temporaryFiles:
        return { QStringLiteral("*.tmp") };
    case BuiltInExclusion::trash:
        // A drive's own trash folders, and the user's under the home folder.
        return { QStringLiteral(".Trash/"), QStringLiteral(".Trash-*/"),
            QStringLiteral(".local/share/Trash/") };
    case BuiltInExclusion::caches:
        return { QStringLiteral(".cache/") };
    }
    // Reached only for a value outside the declared cases, and then it yields no patterns.
    return {};
}

} // namespace mv

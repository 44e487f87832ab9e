/*
 * Joins a transfer's exclusion patterns: those of each built-in exclusion in list order, then the
 * custom ones.
 */
#include "model/TransferOptions.h"

#include "model/ExclusionPatterns.h"

namespace mv {

QStringList TransferOptions::exclusionPatterns() const
{
    QStringList all;
    for (const BuiltInExclusion exclusion : builtInExclusions)
        all.append(patterns(exclusion));
    all.append(customExclusions);
    return all;
}

} // namespace mv

/*
 * Puts the first four BuiltInExclusion cases, finderMetadata through temporaryFiles, into a new
 * set.
 */
#include "model/Enumerations.h"

namespace mv {

BuiltInExclusionSet defaultBuiltInExclusions()
{
    BuiltInExclusionSet set;
    const auto cases = allCases<BuiltInExclusion>();
    for (std::size_t i = 0; i < 4; ++i)
        set.insert(cases[i]);
    return set;
}

} // namespace mv

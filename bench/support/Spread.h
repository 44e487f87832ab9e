#pragma once

#include <algorithm>
#include <vector>

namespace mv::bench {

// The smallest, middle and largest of a benchmark's rounds.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return { values.front(), values[values.size() / 2], values.back() };
}

} // namespace mv::bench

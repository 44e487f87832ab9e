#include "support/TwoCores.h"

#include <cstdio>

#include <sched.h>

namespace mv::bench {

bool pinToTwoCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    const bool pinned = sched_setaffinity(0, sizeof(cores), &cores) == 0;
    std::printf("%s\n",
        pinned ? "pinned with every baseline to cores 0 and 1 (as taskset -c 0,1)"
               : "NOT PINNED: sched_setaffinity failed");
    std::fflush(stdout);
    return pinned;
}

} // namespace mv::bench

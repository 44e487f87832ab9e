#include "support/TwoCores.h"

#include <cstdio>

#include <sched.h>

namespace mv::bench {

bool pinToTwoCores()
{
    // The first two cores this process may use: 0 and 1, or the pair a `taskset -c` around the benchmark
    // gave, so that two benchmarks can run side by side without sharing cores.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        std::printf("NOT PINNED: sched_getaffinity failed\n");
        std::fflush(stdout);
        return false;
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int chosen[2] = { -1, -1 };
    int found = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &cores);
            chosen[found++] = cpu;
        }
    }
    const bool pinned = found == 2 && sched_setaffinity(0, sizeof(cores), &cores) == 0;
    if (pinned)
        std::printf("pinned with every baseline to cores %d and %d (as taskset -c %d,%d)\n", chosen[0],
            chosen[1], chosen[0], chosen[1]);
    else
        std::printf("NOT PINNED: fewer than two cores, or sched_setaffinity failed\n");
    std::fflush(stdout);
    return pinned;
}

} // namespace mv::bench

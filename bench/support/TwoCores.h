#pragma once

namespace mv::bench {

// Keeps this process, and every process it starts from now on (the program, its rsync, the baselines), on
// two cores, as `taskset -c 0,1` would: the program and its baseline share the two cores a small machine has.
// The cores are the first two it may run on (0 and 1 unless a `taskset` said otherwise). Prints which;
// answers whether it worked.
bool pinToTwoCores();

} // namespace mv::bench

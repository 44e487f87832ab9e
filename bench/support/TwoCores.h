#pragma once

namespace mv::bench {

// Keeps this process, and every process it starts from now on (the program, its rsync, the baselines), on
// cores 0 and 1, as `taskset -c 0,1` would: the program and its baseline share the two cores a small machine
// has. Prints which; answers whether it worked.
bool pinToTwoCores();

} // namespace mv::bench

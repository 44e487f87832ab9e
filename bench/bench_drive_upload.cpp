// One big file backed up to Drive through the whole program against a chain of curl requests: a 1 GiB
// file in 1 MiB pieces on one connection, over plain HTTP, then over TLS against `rclone copy` too. See
// support/DriveBench.h for what each side does.

#include "support/DriveBench.h"

int main(int argc, char** argv)
{
    return mv::bench::runDriveBench(argc, argv,
        {
            { "one file of 1 GiB", 0, 0, qint64(1) << 30, 1.0, std::nullopt },
            { "one file of 1 GiB", 0, 0, qint64(1) << 30, 1.2, 1.5, true },
        });
}

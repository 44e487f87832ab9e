// Many files backed up to Drive through the whole program against a chain of curl requests: 1,000 files
// of 100 KB and one of 256 MB, then 10,000 files of 10 KB (a session start and one PUT each). See
// support/DriveBench.h for what each side does.

#include "support/DriveBench.h"

int main(int argc, char** argv)
{
    return mv::bench::runDriveBench(argc, argv,
        {
            { "1,000 files of 100 KB and one of 256 MB", 1'000, 100'000, qint64(256) << 20, 1.2,
                std::nullopt },
            { "10,000 files of 10 KB", 10'000, 10'000, 0, 1.2, 2.0 },
        });
}

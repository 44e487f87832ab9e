#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace mv::test {

// A helper process that is ended with the test, however the test ends: by this destructor, or by the kernel
// when the test process dies without running it (an abort, a crash, a timeout's kill).
struct StartedProcess {
    QProcess process;
    StartedProcess()
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    ~StartedProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace mv::test

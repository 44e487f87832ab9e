/*
 * Forks a child that exits at once and reaps it, so the returned id names no living process.
 */
#include "EndedProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

qint64 endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid)
        return 0;
    return pid;
}

} // namespace mv::test

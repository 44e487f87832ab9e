#include "XvfbDisplay.h"

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool XvfbDisplay::start()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // -displayfd: Xvfb picks a free display itself and writes its number once it accepts connections.
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* arguments[] = { "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0",
        "1024x768x24", nullptr };
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        // A test that aborts or is killed runs no destructor: the kernel ends the server with it instead.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ::execvp("Xvfb", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        m_pid = 0;
        ::close(fds[0]);
        return false;
    }
    QByteArray number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    if (number.isEmpty())
        return false;
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace mv::test

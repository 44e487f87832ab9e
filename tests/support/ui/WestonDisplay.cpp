#include "WestonDisplay.h"

#include "support/IntegrationTimeout.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

namespace {
constexpr auto socketName = "wayland-test";
} // namespace

WestonDisplay::~WestonDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool WestonDisplay::start()
{
    if (!m_runtime.isValid()
        || !QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    const QByteArray runtime = QFile::encodeName(m_runtime.path());
    const QByteArray socket = "--socket=" + QByteArray(socketName);
    const char* arguments[] = { "weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
        socket.constData(), nullptr };
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        // A test that aborts or is killed runs no destructor: the kernel ends the compositor with it instead.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp("weston", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_pid = 0;
        return false;
    }
    // weston says nothing when it is ready; its socket appears when it listens. Clients may connect from
    // then on: what they send waits until its loop runs. Waits for the socket to be made or weston to end.
    const QString path = m_runtime.filePath(QString::fromLatin1(socketName));
    const int made = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int ended = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (made < 0 || ended < 0
        || ::inotify_add_watch(made, runtime.constData(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(made);
        ::close(ended);
        return false;
    }
    const QDeadlineTimer deadline(integrationTimeout);
    bool listening = QFile::exists(path);
    while (!listening && !deadline.hasExpired()) {
        pollfd events[] = { { made, POLLIN, 0 }, { ended, POLLIN, 0 } };
        if (::poll(events, 2, int(deadline.remainingTime())) < 0 && errno != EINTR)
            break;
        if (events[1].revents & POLLIN)
            break;
        char drained[4096];
        while (::read(made, drained, sizeof drained) > 0)
            continue; // what was made is read from the folder itself
        listening = QFile::exists(path);
    }
    ::close(made);
    ::close(ended);
    if (!listening) {
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = 0; // ended already, and reaped
        return false;
    }
    // An absolute WAYLAND_DISPLAY needs no XDG_RUNTIME_DIR of ours.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(path));
    qputenv("QT_QPA_PLATFORM", "wayland");
    return true;
}

} // namespace mv::test

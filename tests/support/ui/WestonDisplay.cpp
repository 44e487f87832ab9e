#include "WestonDisplay.h"

#include "support/IntegrationTimeout.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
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
    // then on: what they send waits until its loop runs.
    const QString path = m_runtime.filePath(QString::fromLatin1(socketName));
    const QDeadlineTimer deadline(integrationTimeout);
    while (!QFile::exists(path)) {
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
            m_pid = 0; // ended already, and reaped
            return false;
        }
        if (deadline.hasExpired())
            return false;
        ::usleep(20'000);
    }
    // An absolute WAYLAND_DISPLAY needs no XDG_RUNTIME_DIR of ours.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(path));
    qputenv("QT_QPA_PLATFORM", "wayland");
    return true;
}

} // namespace mv::test

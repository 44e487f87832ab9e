/*
 * Keeps a forked root process that answers requests from the test over a socket pair. fork() must
 * come first. After it, run(), start() and stop() go through ask(), which sends one NUL-separated
 * message and blocks until one answer arrives. finish() closes the test's end, and serve() then
 * ends everything it started and exits.
 */
#include "PrivilegedHelper.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test::PrivilegedHelper {

namespace {

// Requests and answers are fields separated by NUL bytes, one message each: a request's verb comes first.
constexpr size_t messageLimit = 1 << 18;

// This is -1 until fork() succeeds and again after finish(). available() and ask() check only this
// value.
int helperSocket = -1;
pid_t helperPid = 0;

std::vector<std::string> split(const char* data, size_t size)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    // The loop runs up to size itself, so the last field is kept even when it is empty. "a\0b"
    // gives two fields and a one-byte message gives one, so at least one field is always returned.
    for (size_t at = 0; at <= size; ++at) {
        if (at == size || data[at] == '\0') {
            fields.emplace_back(data + begin, at - begin);
            begin = at + 1;
        }
    }
    return fields;
}

int statusOf(int waited)
{
    if (WIFEXITED(waited))
        return WEXITSTATUS(waited);
    // The status follows the shell's rule: a process killed by SIGKILL (9) gives 137.
    return WIFSIGNALED(waited) ? 128 + WTERMSIG(waited) : -1;
}

[[noreturn]] void execute(std::vector<std::string>& arguments, size_t first)
{
    std::vector<char*> argv;
    for (size_t at = first; at < arguments.size(); ++at)
        argv.push_back(arguments[at].data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // This is reached only when execvp fails. 127 is what a shell reports for a command it cannot
    // run.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

void standardInputFromNull()
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, STDIN_FILENO);
}

// "run", arguments…: runs them and answers the status and their output.
std::string runRequest(std::vector<std::string>& fields)
{
    int output[2];
    if (fields.size() < 2 || ::pipe2(output, O_CLOEXEC) != 0)
        return "127";
    const pid_t pid = ::fork();
    if (pid == 0) {
        standardInputFromNull();
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        if (::chdir("/") != 0)
            ::_exit(127);
        execute(fields, 1);
    }
    ::close(output[1]);
    std::string read;
    char buffer[4096];
    // The loop keeps reading past the cap and drops the excess, so a talkative child never blocks
    // on a full pipe. The cap of messageLimit / 2 (131072 bytes) leaves room for the status in one
    // answer.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0 && read.size() < messageLimit / 2)
            read.append(buffer, size_t(got));
    }
    ::close(output[0]);
    int waited = 0;
    // A failed fork skips the wait and answers 127. The read above has already seen the end of
    // input, because the write end closed just before was the only one.
    const int status = pid > 0 && ::waitpid(pid, &waited, 0) == pid ? statusOf(waited) : 127;
    return std::to_string(status) + '\0' + read;
}

// "start", log file, arguments…: starts them in a process group of their own; answers the pid.
std::string startRequest(std::vector<std::string>& fields, std::vector<pid_t>& started)
{
    if (fields.size() < 3)
        return "0";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        standardInputFromNull();
        const int log = ::open(fields[1].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        if (::chdir("/") != 0)
            ::_exit(127);
        execute(fields, 2);
    }
    if (pid < 0)
        return "0";
    ::setpgid(pid, pid); // also here, so that a stop() right after finds the group
    // The pid is kept so that serve() can end it if the test never stops it.
    started.push_back(pid);
    return std::to_string(pid);
}

// Kills the process, as a crash would; what it started is asked to end, so that a bus daemon, say, removes
// its socket.
void end(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

[[noreturn]] void serve(int socket)
{
    std::vector<pid_t> started;
    std::vector<char> buffer(messageLimit);
    for (;;) {
        // SOCK_SEQPACKET keeps message boundaries, so one recv returns one whole request.
        const ssize_t size = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break; // the test closed its end, or ended
        std::vector<std::string> fields = split(buffer.data(), size_t(size));
        std::string answer = "127";
        // An unknown verb, or a stop without exactly one pid, is answered with 127.
        if (fields[0] == "run")
            answer = runRequest(fields);
        else if (fields[0] == "start")
            answer = startRequest(fields, started);
        else if (fields[0] == "stop" && fields.size() == 2) {
            const pid_t pid = pid_t(std::stol(fields[1]));
            // The pid is removed first so that the final sweep does not end it a second time.
            std::erase(started, pid);
            end(pid);
            answer = "0";
        }
        if (::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    // Whatever the test left running is ended here. _exit then keeps this forked copy from running
    // the test's exit handlers.
    for (const pid_t pid : started)
        end(pid);
    ::_exit(0);
}

std::vector<std::string> ask(const QStringList& request)
{
    if (helperSocket < 0)
        qFatal("the privileged helper is not running");
    std::string message;
    for (const QString& field : request) {
        if (!message.empty())
            message += '\0';
        message += QFile::encodeName(field).toStdString();
    }
    std::vector<char> answer(messageLimit);
    ssize_t size = -1;
    if (::send(helperSocket, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size())) {
        do
            size = ::recv(helperSocket, answer.data(), answer.size(), 0);
        while (size < 0 && errno == EINTR);
    }
    if (size <= 0)
        qFatal("the privileged helper did not answer: %s", std::strerror(errno));
    return split(answer.data(), size_t(size));
}

} // namespace

bool fork()
{
    int sockets[2];
    // The socket is close-on-exec, so programs the test later runs do not inherit it and stop the
    // helper from seeing the test's end close.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::perror("cannot make the privileged helper's socket");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("cannot start the privileged helper");
        return false;
    }
    // Each side closes the other's end. If the helper kept both ends, its recv would never return
    // 0 when the test closes its end or dies.
    if (pid == 0) {
        ::close(sockets[0]);
        serve(sockets[1]);
    }
    ::close(sockets[1]);
    helperSocket = sockets[0];
    helperPid = pid;
    return true;
}

bool available()
{
    return helperSocket >= 0;
}

void finish()
{
    // Closing the socket makes serve() see the end of input, end what it started and exit. The
    // waitpid below returns once that is done.
    if (helperSocket < 0)
        return;
    ::close(helperSocket);
    helperSocket = -1;
    ::waitpid(helperPid, nullptr, 0);
}

Outcome run(const QStringList& arguments)
{
    const std::vector<std::string> answer = ask(QStringList { QStringLiteral("run") } + arguments);
    Outcome outcome;
    outcome.status = std::stoi(answer.at(0));
    // The output field is absent only for answers without a NUL, such as the bare "127" sent for a
    // bad request.
    if (answer.size() > 1)
        outcome.output = QByteArray::fromStdString(answer[1]);
    return outcome;
}

Outcome runAs(const QString& user, const QStringList& arguments)
{
    // setpriv sets the real and effective ids and that user's groups before it runs the given
    // arguments.
    return run(QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user,
                   QStringLiteral("--regid=") + user, QStringLiteral("--init-groups"), QStringLiteral("--") }
        + arguments);
}

bool setOwner(const QString& path, const QString& owner, const QString& group, int mode)
{
    // The owner first: a change of owner clears a set-group-id bit.
    const Outcome owned = run({ QStringLiteral("chown"), owner + u':' + group, path });
    // The mode is sent as octal digits, so 02775 becomes "2775". chmod runs even when chown has
    // failed, and both outputs go into the warning.
    const Outcome moded = run({ QStringLiteral("chmod"), QString::number(mode, 8), path });
    if (!owned.succeeded() || !moded.succeeded())
        qWarning("cannot give %s to %s:%s: %s%s", qPrintable(path), qPrintable(owner), qPrintable(group),
            owned.output.constData(), moded.output.constData());
    return owned.succeeded() && moded.succeeded();
}

qint64 start(const QStringList& arguments, const QString& logFile)
{
    // The helper answers "0" when it could not start the program, and that becomes a return value
    // of 0.
    return std::stoll(ask(QStringList { QStringLiteral("start"), logFile } + arguments).at(0));
}

void stop(qint64 pid)
{
    ask({ QStringLiteral("stop"), QString::number(pid) });
}

} // namespace mv::test::PrivilegedHelper

#include "engine/lease/LeaseMark.h"
#include "engine/lease/LeaseSightings.h"
#include "support/BecomeUser.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Takes a folder's mark as another copy of the program would, from a process of its own: with --as-user as
// another user, or with --own-pid-namespace in a PID namespace of its own, where its process id is the one
// given, as a copy in a sandbox. Either is started as root. It becomes the other user itself once its
// libraries are loaded from the build tree, which that user may not reach.
//
//   mv-folder-taker [--as-user USER | --own-pid-namespace PID] FOLDER SECONDS...
//
// Takes the mark once for each reading of the steady clock given, in seconds, until it has it. Prints a line
// for each take: "taken", or "refused", whether the refusal is worth retrying and whether another writer
// holds the folder (0 or 1 each), and the refusal's words. Keeps what it took until its input ends, then lets
// go.

namespace {

int statusOf(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Goes on in a process of a new PID namespace whose id there is `pid`, with the namespace's own /proc, as a
// sandbox has it: the namespace's first process mounts it and sets the id the next one gets. The processes in
// between wait for it and end as it ends.
void continueAsProcess(pid_t pid)
{
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        std::perror("unshare");
        std::_Exit(2);
    }
    if (const pid_t first = ::fork(); first != 0)
        std::_Exit(first < 0 ? 2 : statusOf(first));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
        std::perror("mount");
        std::_Exit(2);
    }
    std::FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
    if (last == nullptr || std::fprintf(last, "%d", int(pid - 1)) < 0 || std::fclose(last) != 0) {
        std::perror("ns_last_pid");
        std::_Exit(2);
    }
    if (const pid_t writer = ::fork(); writer != 0)
        std::_Exit(writer < 0 ? 2 : statusOf(writer));
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything starts a thread.
    const QByteArray option = argc > 2 ? QByteArray(argv[1]) : QByteArray();
    if (option == "--own-pid-namespace")
        continueAsProcess(pid_t(QByteArray(argv[2]).toInt()));
    if (option == "--as-user" && !mv::test::becomeUser(argv[2]))
        return 2;
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.value(0).startsWith(QStringLiteral("--")))
        arguments = arguments.mid(2);
    if (arguments.size() < 2) {
        std::fputs(
            "usage: mv-folder-taker [--as-user USER | --own-pid-namespace PID] FOLDER SECONDS...\n", stderr);
        return 2;
    }

    QTextStream out(stdout);
    mv::LeaseMark lease(std::nullopt, std::make_shared<mv::LeaseSightings>());
    for (const QString& seconds : arguments.mid(1)) {
        const auto taken = lease.take(arguments[0], false, std::chrono::seconds(seconds.toInt()));
        if (taken) {
            out << "taken" << Qt::endl;
            break;
        }
        out << "refused " << int(taken.error().worthRetrying) << ' ' << int(taken.error().folderTaken) << ' '
            << taken.error().combined() << Qt::endl;
    }
    if (lease.isHeld()) {
        while (std::getchar() != EOF) { }
        lease.release();
    }
    return 0;
}

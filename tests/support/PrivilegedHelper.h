#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A process that stays root beside a test that dropped to an ordinary user (OrdinaryUser.h), for what its
// fixtures cannot do as that user: give a folder to root and a group, put a file there as another user,
// start a second copy of the program in a PID namespace of its own. It takes requests on a socket the test
// keeps, and ends, with whatever it started, once the test closes it or dies.
namespace mv::test::PrivilegedHelper {

// Forks the helper. Root only, before any thread starts.
bool fork();
// Whether this process has one: it was started as root.
bool available();
// Closes the socket and waits until the helper and what it started have ended.
void finish();

struct Outcome {
    int status = -1; // the exit status; 128 + the signal for one killed
    QByteArray output; // stdout and stderr
    bool succeeded() const { return status == 0; }
};

// Runs `arguments` as root and waits for it.
Outcome run(const QStringList& arguments);
// The same as `user` (with that user's groups).
Outcome runAs(const QString& user, const QStringList& arguments);
// Gives `path` to `owner`:`group` with `mode` (such as 02775 for a group's folder).
bool setOwner(const QString& path, const QString& owner, const QString& group, int mode);
// Starts `arguments` as root in a process group of its own, its output appended to `logFile`, and goes on;
// its pid, or 0.
qint64 start(const QStringList& arguments, const QString& logFile);
// Kills what start() began and waits for it; the rest of its process group is asked to end.
void stop(qint64 pid);

} // namespace mv::test::PrivilegedHelper

// Skips the calling test where it needs what only the helper can do; `why` says what that is.
#define MV_NEEDS_PRIVILEGED_HELPER(why)                                                                      \
    do {                                                                                                     \
        if (!mv::test::PrivilegedHelper::available())                                                        \
            QSKIP(why ": started as root, the test runs as marrowvale-test beside marrowvale-other");        \
    } while (false)

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace mv {

// Who writes into a destination folder, as a run's mark and a versioned folder's owner record it: the
// computer, by an identity that survives a change of its name and by that name for people, the user, and this
// launch of the program with its process, counted in its PID namespace, on the computer's current boot.
struct WriterIdentity {
    // A digest of the machine's id (never the id itself), the same whatever the computer is called.
    QString computerID;
    QString computerName; // the host name, as people know the computer
    QString user; // the login name
    QString instance; // this launch of the program
    qint64 processID = 0;
    // The computer's current boot: a process id recorded during another one names no process.
    QString bootID;
    // The PID namespace the process id is counted in (the number of its /proc/self/ns/pid): a copy of the
    // program in a sandbox has one of its own, where its process ids name other processes than here. Empty
    // when unknown, as in the marks of earlier versions.
    QString pidNamespace;

    bool operator==(const WriterIdentity&) const = default;

    // Whether this writer's process is known to have ended, as `reader` sees it: on the same computer, one of
    // an earlier boot, or one of this boot counted in the reader's own PID namespace whose id names no
    // running process. Another computer's, one in another namespace (its id may name a process that runs
    // there and not here), or one whose namespace is unknown, is not known to have ended.
    bool hasEnded(const WriterIdentity& reader) const;

    // The processes of this program that run in this process's PID namespace: those the kernel names as it
    // names this one (its "comm", the name of the file the process was started from, which /proc shows for
    // every user's process). A writer's process is one of them, so these are all a server needs to tell which
    // of this computer's writers of this boot have ended, however many other processes run. None, when more
    // than `limit` run (the command sent to a server must stay short): a server then takes every writer of
    // this boot for one that may still write. Reads /proc: never on the main thread.
    static std::optional<QList<qint64>> runningWriters(qsizetype limit = 64);

    // This process's, read once: it asks the disk, so never on the main thread.
    static const WriterIdentity& thisProcess();
};

} // namespace mv

#pragma once

#include <QString>

namespace mv {

// Who writes into a destination folder, as a run's mark and a versioned folder's owner record it: the
// computer, by an identity that survives a change of its name and by that name for people, the user, and this
// launch of the program with its process on the computer's current boot.
struct WriterIdentity {
    // A digest of the machine's id (never the id itself), the same whatever the computer is called.
    QString computerID;
    QString computerName; // the host name, as people know the computer
    QString user; // the login name
    QString instance; // this launch of the program
    qint64 processID = 0;
    // The computer's current boot: a process id recorded during another one names no process.
    QString bootID;

    bool operator==(const WriterIdentity&) const = default;

    // This process's, read once: it asks the disk, so never on the main thread.
    static const WriterIdentity& thisProcess();
};

} // namespace mv

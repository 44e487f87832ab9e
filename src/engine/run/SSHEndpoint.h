#pragma once

#include <QString>
#include <QUuid>

namespace mv {

struct BackupDestination;

// Where an ssh command goes and how it logs in there: everything of an SSH destination that ssh and the
// remote shell need, copied as stored.
struct SSHEndpoint {
    QUuid destinationID; // names the key's passphrase in the keyring
    QString user; // may be empty
    QString host;
    qint64 port = 22;
    QString path; // the folder on the server
    QString identityFile; // empty when none

    SSHEndpoint() = default;
    // Implicit: an SSH destination is where its commands go.
    SSHEndpoint(const BackupDestination& destination);

    bool operator==(const SSHEndpoint&) const = default;
};

} // namespace mv

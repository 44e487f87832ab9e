#pragma once

#include <QString>

#include <optional>

namespace mv {

struct BackupDestination;

// The identity of the folder a destination writes to, for the rule that only one run writes to a folder at
// a time. Two destinations write to the same folder exactly when their keys are equal:
// - a drive or share: its path, normalised ("~" expanded, trailing "/" dropped, symbolic links resolved);
// - an SSH server: the user, the host in lower case without brackets, the port and the normalised remote
//   path;
// - Google Drive: the folder's name below the application's folder. Every Drive run writes into the Drive
//   of the one account signed in, so the account tells no two folders apart; leaving it out keeps a key the
//   same whether the account was known yet when the run was admitted (it is learnt at launch) or not.
// None depends on what an earlier run wrote into the destination, so a destination that has run and one
// that has not yet name the same folder alike.
//
// Resolving a drive's or share's links asks the disk, and a share that stops answering holds the call:
// never on the main thread.
QString folderKey(const BackupDestination& destination);

// The key when it is told without the disk (an SSH server, Google Drive); none for a drive or share.
std::optional<QString> folderKeyWithoutDisk(const BackupDestination& destination);

} // namespace mv

#pragma once

#include "model/BackupDestination.h"

#include <QString>

namespace mv::test {

// An SSH destination named "Server" for the folder `path` on a test's server at 127.0.0.1:`port`, logging in
// as `user` with the private key `identityFile`.
BackupDestination loopbackDestination(
    const QString& user, int port, const QString& identityFile, const QString& path);

} // namespace mv::test

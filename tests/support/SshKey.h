#pragma once

#include <QString>

namespace mv::test {

// Makes an ed25519 key pair at `path` (the private key, 0600) and `path`.pub, protected by `passphrase`
// when it is not empty; answers `path`.
QString makeSshKey(const QString& path, const QString& passphrase = {});

} // namespace mv::test

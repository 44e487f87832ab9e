#pragma once

#include "TempDir.h"

#include <QProcess>
#include <QString>

namespace mv::test {

// The folder `folder` shown at the existing empty folder `mountPoint` as a share mounted with a forced owner
// shows it: through sshfs (talking to the SFTP server program over a pipe, no network), every file shows the
// owner `uid`, whoever made it, as sshfs without idmap, or a share mounted with uid=, does. Unmounted when
// destroyed.
class ForcedOwnerShare {
public:
    ForcedOwnerShare(const QString& folder, const QString& mountPoint, uint uid, uint gid);
    ForcedOwnerShare(const ForcedOwnerShare&) = delete;
    ForcedOwnerShare& operator=(const ForcedOwnerShare&) = delete;
    ~ForcedOwnerShare();

    // Empty when sshfs started; otherwise a message for QSKIP.
    const QString& skipReason() const { return m_skipReason; }
    // Whether the share is mounted now (wait for it with QTRY_VERIFY).
    bool isMounted() const;

private:
    TempDir m_dir;
    QString m_mountPoint;
    QProcess m_sshfs;
    QString m_skipReason;
};

} // namespace mv::test

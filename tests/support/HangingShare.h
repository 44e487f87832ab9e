#pragma once

#include "support/StartedProcess.h"

#include <QString>

namespace mv::test {

// A share that stops answering, as a hard-mounted network share does while its server is gone: the folder
// `root` shown at the existing folder `mountPoint` through a FUSE file system of the test's own
// (tests/hanging_share), every call on which waits while the share hangs. Mounted in the test's private
// mount namespace (Mount.h); isMounted() is false when FUSE cannot be used here, and the test skips.
class HangingShare {
public:
    HangingShare(const QString& root, const QString& mountPoint);
    // Answers again and unmounts.
    ~HangingShare();

    bool isMounted() const { return m_mounted; }
    // From now on every call on the share waits, until answer().
    void hang();
    // Every call waits, as after hang(), once the first call `call` (the file system's: "create", "link",
    // "unlink", "rename" …) on a file whose name begins with `name` has returned.
    void hangAfter(const QString& call, const QString& name);
    // The waiting calls go on, and every later one is answered. Safe from any thread.
    void answer();
    // Whether a call has waited on the share since hang().
    bool wasAsked() const;

private:
    QString m_mountPoint;
    QString m_gate;
    StartedProcess m_server;
    bool m_mounted = false;
};

} // namespace mv::test

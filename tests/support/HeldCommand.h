#pragma once

#include "TempDir.h"

#include <QString>

namespace mv::test {

// A stand-in for the program `name` (rm, say) in a folder of its own, to put first on a server's PATH
// (SshServer::Options::pathFirst): its first call whose arguments hold `word` makes isHeld() true and waits
// until release(), then runs the real program. A test puts what another user does between a command's
// check and its act with it.
class HeldCommand {
public:
    // `program`: the one run once released (busybox's rm, say); the one of that name on the PATH when empty.
    HeldCommand(const QString& name, const QString& word, const QString& program = {});

    QString folder() const { return m_dir.path(); }
    bool isHeld() const;
    void release() const;

private:
    TempDir m_dir;
};

} // namespace mv::test

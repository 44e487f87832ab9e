#pragma once

#include "TempDir.h"

#include <QString>

namespace mv::test {

// busybox's applets (sh, ls, awk, find, rm, mkdir, touch, mktemp and the rest) in a folder of their own, as
// `busybox --install -s` lays them out: the userland of small NAS boxes and routers, to put first on a
// server's PATH. Every user may run them.
class BusyboxUserland {
public:
    BusyboxUserland();

    QString folder() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

} // namespace mv::test

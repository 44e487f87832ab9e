#pragma once

#include "TempDir.h"

#include <QList>
#include <QProcess>

namespace mv::test {

// Processes that run until the fixture ends, as a desktop runs hundreds: `others` of them sleep, and `copies`
// more carry this process's own name (the kernel's "comm"), as further copies of the program would. Each is
// known by its id, and ended by it.
class ManyProcesses {
public:
    ManyProcesses(int others, int copies);
    ~ManyProcesses();
    ManyProcesses(const ManyProcesses&) = delete;
    ManyProcesses& operator=(const ManyProcesses&) = delete;

    QList<qint64> ids() const { return m_ids; }

private:
    TempDir m_dir;
    QProcess m_starter;
    QList<qint64> m_ids;
};

} // namespace mv::test

#pragma once

#include <QString>

namespace mv::test {

// A Unix socket listening at a path, as the running program's instance socket does, until destroyed.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString& path);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Whether a socket is at `path`.
    static bool isSocket(const QString& path);

private:
    int m_fd = -1;
};

} // namespace mv::test

/*
 * Binds a Unix stream socket at a path and listens on it for the object's lifetime, and checks
 * whether a path is a socket.
 */
#include "ListeningSocket.h"

#include <QFile>
#include <QtGlobal>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mv::test {

ListeningSocket::ListeningSocket(const QString& path)
    : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Leaves at least one zeroed byte after the name in sun_path, so the path stays
    // NUL-terminated.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        qFatal("the socket path %s is too long", name.constData());
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_fd, 1) != 0)
        qFatal("cannot listen at %s", name.constData());
}

ListeningSocket::~ListeningSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ListeningSocket::isSocket(const QString& path)
{
    struct stat status { };
    // lstat, so a symbolic link to a socket does not count.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace mv::test

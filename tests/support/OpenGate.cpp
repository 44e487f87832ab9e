/*
 * Holds openings of a folder through fanotify permission events, which a thread of its own
 * answers. The constructor sets up the descriptor and starts watch(). watch() lets the creating
 * thread's openings through and keeps the others' descriptors under the mutex until release() sets
 * the flag and wakes it through the eventfd.
 */
#include "support/OpenGate.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace mv::test {

OpenGate::OpenGate(const QString& folder)
    : m_ownThread(::gettid())
{
    // FAN_REPORT_TID makes each event's pid the opening thread's id, which is what watch()
    // compares with the gettid() value taken above.
    m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY);
    if (m_fanotify < 0)
        return;
    if (::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR | FAN_EVENT_ON_CHILD, AT_FDCWD,
            QFile::encodeName(folder).constData())
        != 0) {
        ::close(m_fanotify);
        // Left at -1, this makes available() false and makes the destructor return at once.
        m_fanotify = -1;
        return;
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_watch = std::thread([this] { watch(); });
}

OpenGate::~OpenGate()
{
    if (m_fanotify < 0)
        return;
    m_ending = true;
    release();
    // The thread is joined before the descriptors are closed, so it never polls or answers on a
    // closed one.
    m_watch.join();
    ::close(m_wake);
    ::close(m_fanotify);
}

int OpenGate::held() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_held.size());
}

void OpenGate::release()
{
    m_released = true;
    const eventfd_t one = 1;
    ::eventfd_write(m_wake, one);
}

void OpenGate::allow(int fd)
{
    // The opener stays blocked in the kernel until this answer is written. Each event brings a
    // descriptor of its own, which is closed after the answer.
    const fanotify_response response { fd, FAN_ALLOW };
    if (::write(m_fanotify, &response, sizeof(response)) != sizeof(response))
        qFatal("the gate could not let an opening go on");
    ::close(fd);
}

void OpenGate::watch()
{
    pollfd watched[2] = { { m_fanotify, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
    while (true) {
        // This is checked before m_ending, so the destructor's wake-up still lets every held
        // opening go on.
        if (m_released) {
            const std::lock_guard lock(m_mutex);
            for (const int fd : m_held)
                allow(fd);
            m_held.clear();
        }
        if (m_ending)
            return;
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents & POLLIN) {
            eventfd_t ignored = 0;
            ::eventfd_read(m_wake, &ignored);
        }
        if (!(watched[0].revents & POLLIN))
            continue;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t length = ::read(m_fanotify, buffer, sizeof(buffer));
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        // One read can return several events. A failed read gives a negative length, which ends
        // the loop at once.
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd < 0)
                continue;
            if (event->pid == m_ownThread)
                m_openedByOwnThread = true;
            // An event read after release() is answered here, since nothing would later answer it
            // from m_held.
            if (event->pid == m_ownThread || m_released) {
                allow(event->fd);
                continue;
            }
            const std::lock_guard lock(m_mutex);
            m_held.push_back(event->fd);
        }
    }
}

} // namespace mv::test

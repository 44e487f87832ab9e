#include "support/TrayIconWatch.h"

#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mv::bench {

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
// xcb hands replies and events over in malloc'ed memory.
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

} // namespace

TrayIconWatch::TrayIconWatch(const QString& display, const QString& className)
    : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    , m_className(className.toLocal8Bit())
{
    if (xcb_connection_has_error(m_connection))
        qFatal("cannot connect to the X server at %s", qPrintable(display));
    watchTree(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root, false);
}

TrayIconWatch::~TrayIconWatch()
{
    xcb_disconnect(m_connection);
}

TrayIconWatch::Outcome TrayIconWatch::wait(qint64 pid, QDeadlineTimer deadline)
{
    // By the system call: glibc 2.36's <sys/pidfd.h> lacks the C linkage C++ needs.
    const int ended = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (ended < 0)
        return Outcome::Ended; // gone already, and reaped
    const Outcome outcome = waitUntil(ended, deadline);
    ::close(ended);
    return outcome;
}

TrayIconWatch::Outcome TrayIconWatch::waitUntil(int ended, QDeadlineTimer deadline)
{
    pollfd sources[] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { ended, POLLIN, 0 } };
    for (;;) {
        // The replies read since the last wait may have brought events in with them: they are handled before
        // the socket is waited on, or they would wait for the next event to be heard.
        while (const Owned<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) })
            if (handle(event.get()))
                return Outcome::Viewable;
        if (xcb_connection_has_error(m_connection))
            qFatal("lost the connection to the X server");
        xcb_flush(m_connection);
        const int ready = ::poll(sources, 2, int(deadline.remainingTime()));
        if (ready == 0)
            return Outcome::TimedOut;
        if (ready < 0 && errno != EINTR)
            qFatal("cannot wait on the X server: %s", std::strerror(errno));
        // Events that came before the end still count.
        if (ready > 0 && sources[1].revents != 0 && sources[0].revents == 0)
            return Outcome::Ended;
    }
}

void TrayIconWatch::watchTree(xcb_window_t window, bool fresh)
{
    if (!m_watched.insert(window).second)
        return;
    // Selected before the class and the children are read, so that nothing set or made after the reading
    // goes unheard. Only new windows may become the icon: their properties are all that matter.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | (fresh ? XCB_EVENT_MASK_PROPERTY_CHANGE : 0);
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &events);
    if (fresh) {
        m_fresh.insert(window);
        if (matchesClass(window))
            m_candidates.insert(window);
    }
    const Owned<xcb_query_tree_reply_t> tree { xcb_query_tree_reply(
        m_connection, xcb_query_tree(m_connection, window), nullptr) };
    if (!tree)
        return; // destroyed meanwhile
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        watchTree(children[i], fresh);
}

bool TrayIconWatch::handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & ~0x80) {
    case XCB_CREATE_NOTIFY:
        // It may have been mapped, in a shown parent, before its events were selected.
        watchTree(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window, true);
        return anyViewable();
    case XCB_PROPERTY_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (changed->atom != XCB_ATOM_WM_CLASS || !m_fresh.contains(changed->window))
            return false;
        if (!matchesClass(changed->window))
            return false;
        m_candidates.insert(changed->window);
        return anyViewable();
    }
    // A window turns viewable when it, or the last of its hidden ancestors, is mapped; an XEmbed tray first
    // moves the icon into a window of its own.
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        return anyViewable();
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        m_watched.erase(window);
        m_fresh.erase(window);
        m_candidates.erase(window);
        return false;
    }
    default: // among them the errors of windows destroyed before their events could be selected
        return false;
    }
}

bool TrayIconWatch::matchesClass(xcb_window_t window) const
{
    const Owned<xcb_get_property_reply_t> property { xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024), nullptr) };
    if (!property)
        return false;
    // The instance, then the class, each ended by a null.
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(property.get())),
        xcb_get_property_value_length(property.get()));
    return value.split('\0').contains(m_className);
}

bool TrayIconWatch::anyViewable() const
{
    for (const xcb_window_t window : m_candidates) {
        const Owned<xcb_get_window_attributes_reply_t> attributes { xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr) };
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
    }
    return false;
}

} // namespace mv::bench

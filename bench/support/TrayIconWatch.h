#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <unordered_set>

#include <xcb/xcb.h>

namespace mv::bench {

// Hears, from X events alone, when a program's tray icon is shown: a window whose WM_CLASS instance or
// class is `className` becomes viewable (mapped, as are all its ancestors, as `xdotool search
// --onlyvisible` means). Made before the program starts, it counts only windows created after it, so an
// earlier program's icon on its way out is not taken for the new one's. Waiting costs no CPU: it sleeps
// on the X connection, not in a loop of queries, so it does not disturb the start-up it times.
class TrayIconWatch {
public:
    TrayIconWatch(const QString& display, const QString& className);
    ~TrayIconWatch();
    TrayIconWatch(const TrayIconWatch&) = delete;
    TrayIconWatch& operator=(const TrayIconWatch&) = delete;

    enum class Outcome { Viewable, Ended, TimedOut };
    // Blocks until the icon is viewable, the process `pid` ends, or `deadline` passes.
    Outcome wait(qint64 pid, QDeadlineTimer deadline);

private:
    // `ended` turns readable when the process ends.
    Outcome waitUntil(int ended, QDeadlineTimer deadline);
    // Selects the events of `window` and its descendants, all new when `fresh`.
    void watchTree(xcb_window_t window, bool fresh);
    // True when the event leaves the icon viewable.
    bool handle(const xcb_generic_event_t* event);
    bool matchesClass(xcb_window_t window) const;
    bool anyViewable() const;

    xcb_connection_t* m_connection = nullptr;
    QByteArray m_className;
    std::unordered_set<xcb_window_t> m_watched;
    // Windows created since the watch began, which may still be given the class.
    std::unordered_set<xcb_window_t> m_fresh;
    // New windows of the class, shown or not.
    std::unordered_set<xcb_window_t> m_candidates;
};

} // namespace mv::bench

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace mv::test {

// A private Wayland compositor (weston with its headless backend) for tests of what a Wayland session
// allows: started before the application object, it sets WAYLAND_DISPLAY and selects Qt's wayland platform
// for this process and its children.
class WestonDisplay {
public:
    WestonDisplay() = default;
    ~WestonDisplay();
    WestonDisplay(const WestonDisplay&) = delete;
    WestonDisplay& operator=(const WestonDisplay&) = delete;

    // False when weston could not be started or never opened its socket.
    bool start();

private:
    QTemporaryDir m_runtime; // weston's XDG_RUNTIME_DIR, holding its socket
    pid_t m_pid = 0;
};

} // namespace mv::test

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace mv::bench {

// A desktop of its own for the program: an X server (Xvfb, 1280×800) with a tray (trayer) at its bottom
// edge, and a home under `home`, so the program neither reaches nor changes the desktop of whoever runs the
// benchmark.
class XDesktop {
public:
    explicit XDesktop(const QString& home);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // The environment a program on this desktop is started with.
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    // Whether a window of that class exists.
    bool finds(const QString& className) const;

    QProcess m_xvfb;
    QProcess m_trayer;
    QProcessEnvironment m_environment;
};

// For a benchmark that runs the program in its own process: unless a display is set, starts a desktop of its
// own under `home` and sets DISPLAY to it, to be called before the application is made. The program's windows
// are then drawn to an X server, with its copies and round trips, as a user's are, not into memory. Null when
// a display was set.
std::unique_ptr<XDesktop> showOnOwnDesktop(const QString& home);

} // namespace mv::bench

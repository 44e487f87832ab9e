#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
    // Whether a window of that class exists (and, with `visible`, is shown).
    bool finds(const QString& className, bool visible = true) const;

private:
    QProcess m_xvfb;
    QProcess m_trayer;
    QProcessEnvironment m_environment;
};

} // namespace mv::bench

/*
 * Starts a private Xvfb server, reads back the display it chose, and builds an environment that
 * points at that display and sends every home and XDG folder to `home`. It then starts trayer
 * there and polls until its window exists. The destructor stops trayer, then Xvfb.
 * showOnOwnDesktop does all this only when neither DISPLAY nor WAYLAND_DISPLAY is set, and then
 * points this process's own DISPLAY at the new server.
 */
#include "support/XDesktop.h"

#include <QDeadlineTimer>
#include <QThread>

namespace mv::bench {

XDesktop::XDesktop(const QString& home)
{
    // With -displayfd 1, Xvfb picks a free display number and writes it to its standard output,
    // which is what waitForReadyRead waits on.
    m_xvfb.start(
        QStringLiteral("Xvfb"), { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24" });
    if (!m_xvfb.waitForReadyRead(30'000))
        qFatal("Xvfb did not start");
    // The line holds the bare number, so an output of "5" gives the display ":5".
    const QString display = QStringLiteral(":") + QString::fromLatin1(m_xvfb.readLine().trimmed());
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("DISPLAY", display);
    m_environment.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        m_environment.insert(variable, home);
    m_trayer.setProcessEnvironment(m_environment);
    m_trayer.start(
        QStringLiteral("trayer"), { "--edge", "bottom", "--align", "right", "--widthtype", "request" });
    const QDeadlineTimer deadline(30'000);
    // Polls every 10 ms for up to 30 seconds.
    while (!finds(QStringLiteral("trayer"))) {
        if (deadline.hasExpired())
            qFatal("trayer showed no tray");
        QThread::msleep(10);
    }
}

XDesktop::~XDesktop()
{
    m_trayer.kill();
    m_trayer.waitForFinished();
    m_xvfb.kill();
    m_xvfb.waitForFinished();
}

std::unique_ptr<XDesktop> showOnOwnDesktop(const QString& home)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    auto desktop = std::make_unique<XDesktop>(home);
    qputenv("DISPLAY", desktop->environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return desktop;
}

bool XDesktop::finds(const QString& className) const
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_environment);
    xdotool.start(QStringLiteral("xdotool"), { "search", "--classname", className });
    xdotool.waitForFinished();
    // xdotool search exits non-zero when no window matches.
    return xdotool.exitCode() == 0;
}

} // namespace mv::bench

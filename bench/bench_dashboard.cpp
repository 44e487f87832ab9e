// The GUI thread while the dashboard opens, as a person meets it: the program itself on an X server with a
// tray, its support folder on disk with a history of 1,000,000 runs or none, is asked from outside, over
// the accessibility bus a screen reader uses, for its root's name, one question after the other. Its main
// thread answers, so the longest wait for an answer is at least the longest turn of that thread; the goal
// is a 60 Hz frame, 16 ms. Each round starts the program on each history in turn (alternating which goes
// first), presses the panel's "Activity" button (the dashboard opens on Activity), then the sidebar's
// "Support" row; the same questions to the program sitting idle beforehand are the baseline. The whole
// benchmark runs pinned to cores 0 and 1 in a session bus of its own. "--rows N" makes the long history N
// runs.

#include "support/Accessibility.h"
#include "support/Spread.h"
#include "support/SupportFixture.h"
#include "support/TwoCores.h"
#include "support/XDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace mv;
using namespace mv::bench;

namespace {

constexpr int rounds = 3;
constexpr double frameMs = 16.0;
constexpr int jobs = 12;
// How long the questions go on after a press: the dashboard fades in 420 ms after it is asked for, and a
// long history's first page arrives after that.
constexpr int watchMs = 3000;
constexpr int idleMs = 1000;

struct Step {
    const char* name;
    QString button; // the accessible name pressed
    std::function<bool(const QString&)> shown; // a node's name that shows the step is done
};

// The longest round trips of one program's launch, by step; "idle" before the first press.
using Launch = std::map<QString, double>;

Launch measureLaunch(const XDesktop& desktop, AccessibilityClient& accessibility, const QString& support,
    const std::vector<Step>& steps)
{
    QProcessEnvironment environment = desktop.environment();
    environment.insert("MARROWVALE_SUPPORT_DIR", support);
    environment.insert("MARROWVALE_SHOW_PANEL", "1");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/marrowvale"), {});
    if (!program.waitForStarted())
        qFatal("the program did not start");

    const QDeadlineTimer deadline(120'000);
    std::optional<QString> service;
    while (!(service = accessibility.program(QStringLiteral("Marrowvale")))) {
        if (program.state() == QProcess::NotRunning)
            qFatal("the program ended as it started, with status %d", program.exitCode());
        if (deadline.hasExpired())
            qFatal("the program did not join the accessibility bus within two minutes");
        QThread::msleep(50);
    }
    std::optional<AccessibleNode> first;
    while (!(first = accessibility.find(*service, steps.front().button))) {
        if (deadline.hasExpired())
            qFatal("the panel showed no \"%s\"", qPrintable(steps.front().button));
        QThread::msleep(50);
    }

    Launch launch;
    {
        RootPinger idle(accessibility.address(), *service);
        QThread::msleep(idleMs);
        launch["idle"] = idle.stop();
    }
    for (const Step& step : steps) {
        const std::optional<AccessibleNode> button = accessibility.find(*service, step.button);
        if (!button)
            qFatal("no \"%s\" to press", qPrintable(step.button));
        RootPinger pinger(accessibility.address(), *service);
        if (!accessibility.press(*button))
            qFatal("\"%s\" could not be pressed", qPrintable(step.button));
        QThread::msleep(watchMs);
        launch[QString::fromLatin1(step.name)] = pinger.stop();
        if (!accessibility.find(*service, step.shown))
            qFatal("the dashboard did not show %s", step.name);
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(30'000))
        qFatal("the program did not end");
    return launch;
}

int measure(int manyRows)
{
    // On disk, as a user's support folder is.
    QTemporaryDir root(QStringLiteral("/var/tmp/marrowvale-bench-XXXXXX"));
    if (!root.isValid())
        qFatal("cannot make a folder in /var/tmp");
    const XDesktop desktop(root.filePath(QStringLiteral("home")));
    AccessibilityClient accessibility;
    const std::vector<std::pair<QString, int>> histories { { QStringLiteral("no history"), 0 },
        { QLocale(QLocale::English).toString(manyRows) + QStringLiteral(" runs"), manyRows } };
    std::map<QString, QString> supports;
    for (const auto& [name, rows] : histories) {
        const QString support = root.filePath(QStringLiteral("support-%1").arg(rows));
        QDir().mkpath(support);
        prepareSupportFolder(support, jobs, 1, rows);
        supports[name] = support;
    }
    const std::vector<Step> steps {
        { "Activity", QStringLiteral("Activity (Ctrl+L)"),
            [](const QString& name) { return name.contains(QStringLiteral("recorded run")); } },
        { "Support", QStringLiteral("Support"),
            [](const QString& name) {
                return name == QStringLiteral("Setup help, diagnostics and fixes for common problems.");
            } },
    };

    std::map<QString, std::map<QString, std::vector<double>>> figures; // history, step, rounds
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < histories.size(); ++i) {
            const QString& history = histories[(i + std::size_t(round)) % histories.size()].first;
            for (const auto& [step, ms] : measureLaunch(desktop, accessibility, supports[history], steps))
                figures[history][step].push_back(ms);
        }
    }

    std::printf("GUI thread while the dashboard opens: the longest round trip to the program's accessibility "
                "root, answered on its main thread (ms; min / median / max of %d rounds)\n",
        rounds);
    bool met = true;
    for (const auto& [history, rows] : histories) {
        const Spread idle = spreadOf(figures[history]["idle"]);
        for (const Step& step : steps) {
            const Spread opening = spreadOf(figures[history][QString::fromLatin1(step.name)]);
            const bool stepMet = opening.max <= frameMs;
            met = met && stepMet;
            std::printf(
                "  %-15s opening %-9s program %7.1f / %7.1f / %7.1f   idle program %5.1f / %5.1f / %5.1f"
                "   goal <= %.0f ms (a frame): %s\n",
                qPrintable(history), step.name, opening.min, opening.median, opening.max, idle.min,
                idle.median, idle.max, frameMs, stepMet ? "met" : "NOT MET");
        }
    }
    std::printf("goal: no turn over %.0f ms: %s\n", frameMs, met ? "met" : "NOT MET");

    // What the history's length costs the Support section: its figures are read off the main thread, so
    // a long history opens it as an empty one does, within a frame.
    const Spread empty = spreadOf(figures[histories.front().first]["Support"]);
    const Spread full = spreadOf(figures[histories.back().first]["Support"]);
    std::printf("Support with %s against %s: median %.1f against %.1f ms, max %.1f against %.1f ms"
                "   goal: the median within a frame (%.0f ms) of the empty history's: %s\n",
        qPrintable(histories.back().first), qPrintable(histories.front().first), full.median, empty.median,
        full.max, empty.max, frameMs, full.median <= empty.median + frameMs ? "met" : "NOT MET");
    return 0;
}

} // namespace

// The benchmark starts itself again inside a session bus of its own (dbus-run-session), where the program
// and this process find the same accessibility bus, with a home of its own for whatever that bus starts (the
// keyring): nothing of the desktop of whoever runs it is reached or changed.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--inside") == 0) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        QCoreApplication app(argc, argv);
        // "--rows N" sets the long history's size.
        const qsizetype at = app.arguments().indexOf(QStringLiteral("--rows"));
        return measure(
            at > 0 && at + 1 < app.arguments().size() ? app.arguments().at(at + 1).toInt() : 1'000'000);
    }
    pinToTwoCores();
    const QTemporaryDir home(QStringLiteral("/var/tmp/marrowvale-bench-home-XXXXXX"));
    if (!home.isValid())
        qFatal("cannot make a folder in /var/tmp");
    const QByteArray path = QFile::encodeName(home.path());
    QDir(home.path())
        .mkdir(QStringLiteral("runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const pid_t child = fork();
    if (child == 0) {
        for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            setenv(variable, path.constData(), 1);
        setenv("XDG_RUNTIME_DIR", (path + "/runtime").constData(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::vector<char*> arguments { const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
            argv[0], const_cast<char*>("--inside") };
        arguments.insert(arguments.end(), argv + 1, argv + argc);
        arguments.push_back(nullptr);
        execvp("dbus-run-session", arguments.data());
        std::perror("bench_dashboard: dbus-run-session");
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

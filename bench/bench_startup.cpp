// Start to tray icon shown, for the program with 100 jobs and 100,000 history rows against a bare Qt Widgets
// program with one tray icon, on a private X server with a tray; then the same with 10,000 jobs against 100
// (the start-up cost of each job), and the time from the request to end (SIGTERM) to the end; then the
// program's CPU time and memory while it sits idle for 60 s.
#include "support/SupportFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace mv;

namespace {

constexpr int rounds = 5;
constexpr int fewJobs = 100;
constexpr int manyJobs = 10'000;
constexpr int idleSeconds = 60;

QProcessEnvironment displayEnvironment;

// Whether a window of that class exists (and, with `visible`, is shown).
bool xdotoolFinds(const QString& className, bool visible = true)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(displayEnvironment);
    QStringList arguments { "search", "--classname", className };
    if (visible)
        arguments.insert(1, QStringLiteral("--onlyvisible"));
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished();
    return xdotool.exitCode() == 0;
}

// Milliseconds from the request to end (SIGTERM) to the end of the last program timed by timeToIcon.
double lastEndingMs = 0;

// Milliseconds from starting `program` until a window of its class is visible (the tray icon), after which
// the program is asked to end. With `idle`, the started program is handed back running instead.
double timeToIcon(const QString& program, const QString& className, QProcess* idle = nullptr,
    const QProcessEnvironment& environment = displayEnvironment)
{
    QProcess own;
    QProcess& process = idle ? *idle : own;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForStarted())
        qFatal("%s did not start", qPrintable(program));
    while (!xdotoolFinds(className)) {
        if (timer.elapsed() > 60'000)
            qFatal("%s showed no tray icon within a minute", qPrintable(program));
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!idle) {
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(-1);
        lastEndingMs = double(ending.nsecsElapsed()) / 1e6;
    }
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// User and system CPU time of `pid` so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QProcess xvfb;
    xvfb.start(
        QStringLiteral("Xvfb"), { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24" });
    if (!xvfb.waitForReadyRead(30'000))
        qFatal("Xvfb did not start");
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    QTemporaryDir home;
    displayEnvironment = QProcessEnvironment::systemEnvironment();
    displayEnvironment.insert("DISPLAY", display);
    displayEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        displayEnvironment.insert(variable, home.path());
    displayEnvironment.insert("MARROWVALE_SUPPORT_DIR", home.path() + "/support");
    QProcess trayer;
    trayer.setProcessEnvironment(displayEnvironment);
    trayer.start(
        QStringLiteral("trayer"), { "--edge", "bottom", "--align", "right", "--widthtype", "request" });
    while (!xdotoolFinds(QStringLiteral("trayer"), false))
        QThread::msleep(10);

    QDir().mkpath(home.path() + "/support");
    bench::prepareSupportFolder(home.path() + "/support", 100, 1, 100'000);

    const QString folder = QCoreApplication::applicationDirPath();
    const QString marrowvale = folder + QStringLiteral("/../src/app/marrowvale");
    const QString bare = folder + QStringLiteral("/bare_tray");
    std::vector<double> program;
    std::vector<double> baseline;
    for (int round = 0; round < rounds; ++round) {
        baseline.push_back(timeToIcon(bare, QStringLiteral("bare_tray")));
        program.push_back(timeToIcon(marrowvale, QStringLiteral("marrowvale")));
    }
    const double programMs = median(program);
    const double baselineMs = median(baseline);
    std::printf("start to tray icon (median of %d): marrowvale %.0f ms, bare Qt tray program %.0f ms, "
                "%.0f ms more (goal: at most 250 ms more), ratio %.2f\n",
        rounds, programMs, baselineMs, programMs - baselineMs, programMs / baselineMs);

    std::vector<double> few;
    std::vector<double> many;
    std::vector<double> fewEnding;
    std::vector<double> manyEnding;
    for (const int jobs : { fewJobs, manyJobs }) {
        const QString support = home.path() + QStringLiteral("/jobs-%1").arg(jobs);
        QDir().mkpath(support);
        bench::prepareSupportFolder(support, jobs, 1, 1'000);
        QProcessEnvironment environment = displayEnvironment;
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        for (int round = 0; round < rounds; ++round) {
            (jobs == fewJobs ? few : many)
                .push_back(timeToIcon(marrowvale, QStringLiteral("marrowvale"), nullptr, environment));
            (jobs == fewJobs ? fewEnding : manyEnding).push_back(lastEndingMs);
        }
    }
    std::printf(
        "start to tray icon with jobs (median of %d): %d jobs %.0f ms, %d jobs %.0f ms, ratio %.1f for "
        "%d times the jobs (goal: at most 100)\n",
        rounds, manyJobs, median(many), fewJobs, median(few), median(many) / median(few), manyJobs / fewJobs);
    std::printf(
        "SIGTERM as the tray icon shows to the end (median of %d, slowest): %d jobs %.0f ms, %.0f ms; "
        "%d jobs %.0f ms, %.0f ms (goal: at most 2000 ms)\n",
        rounds, manyJobs, median(manyEnding), std::ranges::max(manyEnding), fewJobs, median(fewEnding),
        std::ranges::max(fewEnding));

    QProcess idle;
    timeToIcon(marrowvale, QStringLiteral("marrowvale"), &idle);
    QThread::sleep(5); // past the launch's own work
    const double before = cpuSeconds(idle.processId());
    QThread::sleep(idleSeconds);
    const double used = cpuSeconds(idle.processId()) - before;
    std::printf(
        "idle over %d s: CPU %.2f s (%.2f %%), resident %.1f MiB (goal: near zero CPU, at most 60 MiB)\n",
        idleSeconds, used, 100.0 * used / idleSeconds, residentMiB(idle.processId()));
    ::kill(pid_t(idle.processId()), SIGTERM);
    idle.waitForFinished();
    trayer.kill();
    trayer.waitForFinished();
    xvfb.kill();
    xvfb.waitForFinished();
    return 0;
}

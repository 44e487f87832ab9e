// Start to tray icon shown, for the program with 100 jobs and 100,000 history rows (its support folder on
// disk) against a bare Qt Widgets program with one tray icon, alternating, on a private X server with a
// tray, all pinned to cores 0 and 1; then the same with 10,000 jobs against 100 (the start-up cost of each
// job), and the time from the request to end (SIGTERM) to the end; then the program's CPU time and memory
// while it sits idle for 60 s.
#include "support/Spread.h"
#include "support/SupportFixture.h"
#include "support/TrayIconWatch.h"
#include "support/TwoCores.h"
#include "support/XDesktop.h"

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
constexpr double startGoalMs = 25; // over the bare tray program's
constexpr int fewJobs = 100;
constexpr int manyJobs = 10'000;
constexpr int idleSeconds = 60;

// Milliseconds from the request to end (SIGTERM) to the end of the last program timed by timeToIcon.
double lastEndingMs = 0;

// Milliseconds from starting `program` until a window of its class is visible (the tray icon), after which
// the program is asked to end. With `idle`, the started program is handed back running instead.
double timeToIcon(const QString& program, const QString& className, const QProcessEnvironment& environment,
    QProcess* idle = nullptr)
{
    QProcess own;
    QProcess& process = idle ? *idle : own;
    process.setProcessEnvironment(environment);
    // Listening before the start, so that no window of the program goes unheard.
    bench::TrayIconWatch icon(environment.value(QStringLiteral("DISPLAY")), className);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForStarted())
        qFatal("%s did not start", qPrintable(program));
    switch (icon.wait(process.processId(), QDeadlineTimer(60'000))) {
    case bench::TrayIconWatch::Outcome::Viewable:
        break;
    case bench::TrayIconWatch::Outcome::Ended:
        qFatal("%s ended before it showed a tray icon", qPrintable(program));
    case bench::TrayIconWatch::Outcome::TimedOut:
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

double median(const std::vector<double>& values)
{
    return bench::spreadOf(values).median;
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
    bench::pinToTwoCores();
    QCoreApplication app(argc, argv);
    // On disk, as a user's home is.
    QTemporaryDir home(QStringLiteral("/var/tmp/marrowvale-bench-XXXXXX"));
    if (!home.isValid())
        qFatal("cannot make a folder in /var/tmp");
    const bench::XDesktop xDesktop(home.path());
    QProcessEnvironment displayEnvironment = xDesktop.environment();
    displayEnvironment.insert("MARROWVALE_SUPPORT_DIR", home.path() + "/support");

    QDir().mkpath(home.path() + "/support");
    bench::prepareSupportFolder(home.path() + "/support", 100, 1, 100'000);

    const QString folder = QCoreApplication::applicationDirPath();
    const QString marrowvale = folder + QStringLiteral("/../src/app/marrowvale");
    const QString bare = folder + QStringLiteral("/bare_tray");
    std::vector<double> program;
    std::vector<double> baseline;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so neither always finds the other's files in the page cache.
        if (round % 2 == 0)
            baseline.push_back(timeToIcon(bare, QStringLiteral("bare_tray"), displayEnvironment));
        program.push_back(timeToIcon(marrowvale, QStringLiteral("marrowvale"), displayEnvironment));
        if (round % 2 == 1)
            baseline.push_back(timeToIcon(bare, QStringLiteral("bare_tray"), displayEnvironment));
    }
    const bench::Spread ours = bench::spreadOf(program);
    const bench::Spread theirs = bench::spreadOf(baseline);
    const double more = ours.median - theirs.median;
    std::printf(
        "start to tray icon (ms; min / median / max of %d, alternating): marrowvale %.0f / %.0f / %.0f, "
        "bare Qt tray program %.0f / %.0f / %.0f; %.0f ms more (goal: at most %.0f ms more): %s\n",
        rounds, ours.min, ours.median, ours.max, theirs.min, theirs.median, theirs.max, more, startGoalMs,
        more <= startGoalMs ? "met" : "NOT MET");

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
                .push_back(timeToIcon(marrowvale, QStringLiteral("marrowvale"), environment));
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
    timeToIcon(marrowvale, QStringLiteral("marrowvale"), displayEnvironment, &idle);
    QThread::sleep(5); // past the launch's own work
    const double before = cpuSeconds(idle.processId());
    QThread::sleep(idleSeconds);
    const double used = cpuSeconds(idle.processId()) - before;
    std::printf(
        "idle over %d s: CPU %.2f s (%.2f %%), resident %.1f MiB (goal: near zero CPU, at most 60 MiB)\n",
        idleSeconds, used, 100.0 * used / idleSeconds, residentMiB(idle.processId()));
    ::kill(pid_t(idle.processId()), SIGTERM);
    idle.waitForFinished();
    return 0;
}

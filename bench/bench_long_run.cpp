// A long day of short runs: 1,000 scheduled runs of a small job through the whole program (the state hub's
// coordinator, rsync, the history and the view models that follow it), once with nothing open but the tray
// and once with the dashboard open on Activity, each in a process of its own pinned to cores 0 and 1 and
// drawn to an X server of its own unless a display is set. After each run the program is given the time to
// show it: the history feed, and with the dashboard its Activity list, hold the run's ending before the next
// run starts. Prints each process's resident memory and heap in use every 250 runs, and what the 1,000 runs
// added to the resident memory with the dashboard open beside what they added with the tray alone, against
// the goal (within 5 MB of it). "--tray" or "--dashboard" runs one side in this process.

#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/ConfigurationStore.h"
#include "support/BenchProgram.h"
#include "support/TwoCores.h"
#include "support/XDesktop.h"
#include "ui/dashboard/ActivitySection.h"
#include "ui/models/shared/HistoryFeed.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

#include <malloc.h>

using namespace mv;

namespace {

constexpr int warmUpRuns = 20; // the program's first runs load what every later run uses
constexpr int measuredRuns = 1'000;
constexpr int reportEvery = 250;
constexpr double goalMegabytes = 5.0;

// The resident memory of this process, in kB, as the kernel counts it.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    qFatal("/proc/self/status has no VmRSS");
}

// What the program's allocations hold now, in every arena, in kB.
qint64 heapKilobytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

double megabytes(qint64 kilobytes)
{
    return double(kilobytes) / 1024.0;
}

// Turns the event loop until `done`.
void turnUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The newest run in `records` ended and is not `previous`.
bool showsEnding(const std::vector<BackupRunRecord>& records, const std::optional<QUuid>& previous)
{
    return !records.empty() && records.front().id != previous && records.front().result != RunResult::running;
}

// One side in this process: the program with the tray alone or the dashboard on Activity, through the runs.
// Prints its figures, and last "result <resident kB before> <resident kB after> <heap kB after>" for the
// measured runs.
int runSide(bool dashboard)
{
    QTemporaryDir scratch(QStringLiteral("/var/tmp/marrowvale-bench-XXXXXX"));
    if (!scratch.isValid())
        qFatal("cannot make a folder in /var/tmp");
    const QString source = scratch.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    for (int i = 0; i < 3; ++i) {
        QFile file(source + QStringLiteral("/note%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(200, 'n')) != 200)
            qFatal("cannot write the source");
    }
    const QString support = scratch.filePath(QStringLiteral("support"));
    bench::BenchProgram program(support, QUrl(QStringLiteral("http://127.0.0.1:9")), std::nullopt);
    BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
    job.name = QStringLiteral("Notes");
    job.source.path = source;
    BackupDestination destination = BackupDestination::create(job.createdAt);
    destination.name = QStringLiteral("Notes copy");
    destination.path = scratch.filePath(QStringLiteral("copy"));
    job.destinations = { destination };
    program.store().addJob(job);

    HistoryFeed& feed = program.models().history();
    const ActivitySection* activity = nullptr;
    if (dashboard) {
        // Opened once there is a job: without one the dashboard shows its overview. The section is made
        // once the window is on screen.
        program.dashboard().openDashboard(DashboardSection::activity);
        turnUntil([&] {
            QWidget* window = program.dashboard().window();
            activity = window ? window->findChild<ActivitySection*>() : nullptr;
            return activity != nullptr;
        });
    }
    std::optional<QUuid> previous;
    const auto runOnce = [&] {
        program.run(job, destination, RunTrigger::schedule);
        turnUntil([&] {
            return showsEnding(feed.recentRuns(), previous)
                && (!activity || (activity->hasLoaded() && showsEnding(activity->records(), previous)));
        });
        if (feed.recentRuns().front().result != RunResult::success)
            qFatal(
                "a run failed: %s", qPrintable(feed.recentRuns().front().errorSummary.value_or(QString())));
        previous = feed.recentRuns().front().id;
    };

    for (int run = 0; run < warmUpRuns; ++run)
        runOnce();
    const char* side = dashboard ? "dashboard" : "tray";
    const qint64 residentBefore = residentKilobytes();
    std::printf("%-9s after %4d warm-up runs: resident %6.1f MB, heap in use %6.1f MB\n", side, warmUpRuns,
        megabytes(residentBefore), megabytes(heapKilobytes()));
    for (int run = 1; run <= measuredRuns; ++run) {
        runOnce();
        if (run % reportEvery == 0) {
            std::printf("%-9s after %4d runs:         resident %6.1f MB, heap in use %6.1f MB\n", side, run,
                megabytes(residentKilobytes()), megabytes(heapKilobytes()));
        }
    }
    std::printf("result %lld %lld %lld\n", static_cast<long long>(residentBefore),
        static_cast<long long>(residentKilobytes()), static_cast<long long>(heapKilobytes()));
    return 0;
}

struct SideResult {
    qint64 residentBefore = 0;
    qint64 resident = 0;
    qint64 heap = 0;

    qint64 growth() const { return resident - residentBefore; }
};

// Runs one side in a process of its own, echoing its lines but the result, which it answers.
SideResult runChild(const QString& self, const QString& side)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, { side });
    std::optional<SideResult> result;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            if (line.startsWith("result ")) {
                const QList<QByteArray> figures = line.trimmed().split(' ');
                result = SideResult { figures.value(1).toLongLong(), figures.value(2).toLongLong(),
                    figures.value(3).toLongLong() };
            } else {
                std::fputs(line.constData(), stdout);
            }
        }
    };
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(-1);
        readLines();
    }
    child.waitForFinished(-1);
    readLines();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !result)
        qFatal("the %s side did not end its runs", qPrintable(side));
    return *result;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const bool tray = arguments.contains(QStringLiteral("--tray"));
    const bool dashboard = arguments.contains(QStringLiteral("--dashboard"));
    if (tray || dashboard) {
        // The coordinator writes its logs under the data folder: keep them out of the user's.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        const std::unique_ptr<bench::XDesktop> desktop = bench::showOnOwnDesktop(home.filePath("desktop"));
        QApplication app(argc, argv);
        return runSide(dashboard);
    }

    // The two sides run one after the other, each in a fresh process, with the cores this one is pinned to.
    bench::pinToTwoCores();
    QCoreApplication app(argc, argv);
    std::printf("%d scheduled runs of 3 small files after %d warm-up runs, each side in its own process\n",
        measuredRuns, warmUpRuns);
    const QString self = QCoreApplication::applicationFilePath();
    const SideResult alone = runChild(self, QStringLiteral("--tray"));
    const SideResult open = runChild(self, QStringLiteral("--dashboard"));
    std::printf(
        "after %d runs: resident %.1f MB with the dashboard open on Activity (%+.1f MB over the runs), "
        "%.1f MB with the tray alone (%+.1f MB); heap in use %.1f MB and %.1f MB\n",
        measuredRuns, megabytes(open.resident), megabytes(open.growth()), megabytes(alone.resident),
        megabytes(alone.growth()), megabytes(open.heap), megabytes(alone.heap));
    const double difference = megabytes(open.growth() - alone.growth());
    std::printf("goal       the runs add to the dashboard within %.0f MB of what they add to the tray alone: "
                "%+.1f MB: %s\n",
        goalMegabytes, difference, difference <= goalMegabytes ? "met" : "NOT MET");
    return 0;
}

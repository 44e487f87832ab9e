// Copying a tree of 100,000 small files through the whole program short of its tray (the state hub's
// coordinator: checks, transfer, the relay of its progress to the main thread, the ending and its history
// row, with the dashboard open on its overview, drawn to an X server of its own unless a display is set, and
// the support folder on disk) against raw rsync given the same arguments with its output sent to /dev/null: a
// first run into an empty folder and runs with nothing to copy. Each pair runs in the same process, pinned
// with rsync to cores 0 and 1, alternating which goes first; min / median / max of several rounds are printed
// with their ratios and the goals, with the tree on disk and on tmpfs (where rsync is fastest, the worst case
// for the program's share). Then the output reader's throughput (lines split, placed in the log and parsed in
// batches, as a run reads them) on the recorded output of a first run, in CPU time, against the rate at which
// rsync printed that output. "--disk" or "--tmpfs" runs one of the two.

#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/rsync/LineSplitter.h"
#include "engine/rsync/RsyncOutputParser.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "model/ConfigurationStore.h"
#include "platform/Subprocess.h"
#include "support/BenchProgram.h"
#include "support/Spread.h"
#include "support/TwoCores.h"
#include "support/XDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

constexpr int rounds = 6; // even, so that each side goes first equally often
// A run with nothing to copy takes two seconds, so a difference of a few percent is within its noise:
// it is timed several times a round.
constexpr int noOpPairsPerRound = 3;
constexpr double cpuGoal = 0.02; // a first run: the program's own CPU time against its rsync's
constexpr double noChangeWallGoal = 1.02; // a run with nothing to copy: wall time against raw rsync's
constexpr int fileCount = 100'000;
constexpr int filesPerFolder = 200;

void writeTree(const QString& root)
{
    const QByteArray content(300, 'x');
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / filesPerFolder, 3, 10, QLatin1Char('0'));
        if (i % filesPerFolder == 0)
            QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/file%1.txt").arg(i));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, content.constData(), 100 + i % 200) < 0)
            qFatal("cannot write %s", path.constData());
        ::close(fd);
    }
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double cpu(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time, this process's own CPU time (all its threads) and its children's (rsync and what it forks).
struct Cost {
    double wall = 0;
    double ownCpu = 0;
    double childCpu = 0;
};

Cost measure(const std::function<void()>& work)
{
    // Whatever the previous run or removal left for writeback would otherwise slow this one down.
    ::sync();
    const double self = cpu(RUSAGE_SELF);
    const double children = cpu(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    work();
    return { static_cast<double>(timer.nsecsElapsed()) / 1e9, cpu(RUSAGE_SELF) - self,
        cpu(RUSAGE_CHILDREN) - children };
}

double threadCpu()
{
    timespec time {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double median(const std::vector<double>& values)
{
    return bench::spreadOf(values).median;
}

// "min / median / max"
QByteArray spread(const std::vector<double>& values)
{
    const bench::Spread s = bench::spreadOf(values);
    return QString::asprintf("%.3f / %.3f / %.3f", s.min, s.median, s.max).toUtf8();
}

void removeFolder(const QString& path)
{
    QDir(path).removeRecursively();
}

// One run of the job's destination through the program, from the request to its history row.
Cost runProgram(bench::BenchProgram& program, const BackupJob& job)
{
    const Cost cost = measure([&] { program.run(job, job.destinations.first()); });
    const BackupRunRecord row = program.lastRow();
    if (row.result != RunResult::success)
        qFatal("the program's run failed: %s", qPrintable(row.errorSummary.value_or(QString())));
    return cost;
}

// rsync keeps its temporary files in the writer's own folder inside the target's partial folder, which the
// program makes for its own target just before the transfer: a plan given another target needs it made there.
void makePartialFolder(const RunPlan& plan)
{
    if (!QDir().mkpath(plan.arguments.last() + u'/' + PartialFolder::ownFolder(plan)))
        qFatal("cannot make the partial folder in %s", qPrintable(plan.arguments.last()));
}

Cost runRaw(const RunPlan& plan)
{
    makePartialFolder(plan);
    return measure([&] {
        SubprocessSpec spec { .executable = plan.executable,
            .arguments = plan.arguments,
            .environment = plan.environment,
            .output = SubprocessOutput::discarded,
            .niceness = 10,
            .onStdout = {},
            .onStderr = {} };
        auto process = Subprocess::start(std::move(spec));
        if (!process || (*process)->wait() != 0)
            qFatal("raw rsync failed");
    });
}

struct Pair {
    std::vector<double> programWall, rawWall, wallRatio, ownCpu, rsyncCpu, cpuRatio;
    void add(const Cost& program, const Cost& raw)
    {
        programWall.push_back(program.wall);
        rawWall.push_back(raw.wall);
        wallRatio.push_back(program.wall / raw.wall);
        ownCpu.push_back(program.ownCpu);
        rsyncCpu.push_back(program.childCpu);
        cpuRatio.push_back(program.ownCpu / program.childCpu);
    }
    void print(const char* name) const
    {
        std::printf("%-10s wall: program %s s, raw rsync %s s, ratio %s\n", name,
            spread(programWall).constData(), spread(rawWall).constData(), spread(wallRatio).constData());
        std::printf("%-10s CPU:  program %s s, its rsync %s s, ratio %s\n", name, spread(ownCpu).constData(),
            spread(rsyncCpu).constData(), spread(cpuRatio).constData());
    }
};

RunPlan withTarget(RunPlan plan, const QString& target)
{
    plan.arguments.last() = target;
    return plan;
}

void readerThroughput(const RunPlan& plan)
{
    makePartialFolder(plan);
    QElapsedTimer rsyncTimer;
    rsyncTimer.start();
    auto recorded = Subprocess::run(SubprocessSpec { .executable = plan.executable,
                                        .arguments = plan.arguments,
                                        .environment = plan.environment,
                                        .output = SubprocessOutput::merged,
                                        .niceness = 0,
                                        .onStdout = {},
                                        .onStderr = {} },
        10min, qsizetype(1) << 30);
    const double rsyncSeconds = static_cast<double>(rsyncTimer.nsecsElapsed()) / 1e9;
    if (!recorded || recorded->exitStatus != 0)
        qFatal("recording rsync's output failed");
    const QByteArray& output = recorded->output;

    // As a run's pipe reader: the lines of each read split into one reused block, placed and parsed as a
    // batch. Timed in this thread's CPU time, which a busy machine does not stretch.
    qint64 lines = 0;
    int passes = 0;
    const double start = threadCpu();
    while (threadCpu() - start < 2) {
        LineSplitter splitter;
        LineSplitter::Lines block;
        RsyncOutputParser parser;
        QList<RsyncEvent> events;
        QList<RsyncOutputParser::LogPlace> places;
        for (qsizetype at = 0; at < output.size(); at += 65536) {
            splitter.append(
                QByteArrayView(output).sliced(at, std::min<qsizetype>(65536, output.size() - at)), block);
            parser.consumeLines(block.views, events, places);
            lines += block.views.size();
            events.clear();
        }
        ++passes;
    }
    const double elapsed = threadCpu() - start;
    const double megabytes = static_cast<double>(output.size()) * passes / 1e6;
    const double readerRate = megabytes / elapsed;
    const double rsyncRate = static_cast<double>(output.size()) / 1e6 / rsyncSeconds;
    std::printf(
        "reader     %.1f MB/s (%.0f lines/s) of CPU time on %lld bytes, %lld lines of a recorded first run; "
        "rsync printed them at %.2f MB/s; ratio %.0f\n",
        readerRate, static_cast<double>(lines) / elapsed, static_cast<long long>(output.size()),
        static_cast<long long>(lines / passes), rsyncRate, readerRate / rsyncRate);
}

// The program's path against raw rsync with the tree in `base`; answers whether the goals were met.
bool compare(const QString& base, const char* kind)
{
    QTemporaryDir scratch(base + QStringLiteral("/bench-rsync-XXXXXX"));
    if (!scratch.isValid())
        qFatal("cannot make a folder in %s", qPrintable(base));
    const QString source = scratch.filePath("source");
    writeTree(source);

    // The support folder is on disk wherever the tree is, as a user's is.
    QTemporaryDir support(QStringLiteral("/var/tmp/marrowvale-bench-XXXXXX"));
    if (!support.isValid())
        qFatal("cannot make a folder in /var/tmp");
    bench::BenchProgram program(support.path(), QUrl(QStringLiteral("http://127.0.0.1:9")));
    ConfigurationStore& store = program.store();
    BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
    job.name = QStringLiteral("Bench");
    job.source.path = source;
    BackupDestination destination = BackupDestination::create(job.createdAt);
    destination.name = QStringLiteral("Bench copy");
    destination.path = scratch.filePath("coordinator");
    job.destinations = { destination };
    store.addJob(job);
    const RunPlan plan = PlanBuilder::build(job, destination, store.config().settings, job.createdAt);
    const RunPlan rawPlan = withTarget(plan, scratch.filePath("raw"));
    std::printf("== %s, %s: %d files, support folder %s; rsync %s\n", kind, qPrintable(scratch.path()),
        fileCount, qPrintable(support.path()), qPrintable(plan.arguments.join(u' ')));
    std::printf("(min / median / max of %d rounds, a first run and %d runs with nothing to copy in each)\n",
        rounds, noOpPairsPerRound);

    // Warm the page cache and the dentries of the source for both sides alike.
    runRaw(withTarget(plan, scratch.filePath("warm")));
    removeFolder(scratch.filePath("warm"));

    Pair first;
    Pair nothingToCopy;
    for (int round = 0; round < rounds; ++round) {
        removeFolder(scratch.filePath("coordinator"));
        removeFolder(scratch.filePath("raw"));
        QDir().mkpath(scratch.filePath("coordinator"));
        QDir().mkpath(scratch.filePath("raw"));
        // Alternating which side goes first; the runs after the first of a round have nothing to copy.
        const auto pair = [&](Pair& into) {
            Cost ours, raw;
            if (into.programWall.size() % 2 == 0) {
                ours = runProgram(program, job);
                raw = runRaw(rawPlan);
            } else {
                raw = runRaw(rawPlan);
                ours = runProgram(program, job);
            }
            into.add(ours, raw);
        };
        pair(first);
        for (int again = 0; again < noOpPairsPerRound; ++again)
            pair(nothingToCopy);
    }
    first.print("first run");
    nothingToCopy.print("no-op run");
    const double cpu = median(first.cpuRatio);
    const double wall = median(nothingToCopy.wallRatio);
    const bool met = cpu <= cpuGoal && wall <= noChangeWallGoal;
    std::printf("goal       first run: program CPU %.3f of rsync's (goal <= %.2f): %s\n", cpu, cpuGoal,
        cpu <= cpuGoal ? "met" : "NOT MET");
    std::printf("goal       nothing to copy: wall %.3fx raw rsync's (goal <= %.2fx): %s\n", wall,
        noChangeWallGoal, wall <= noChangeWallGoal ? "met" : "NOT MET");
    removeFolder(scratch.filePath("raw"));
    if (std::strcmp(kind, "disk") == 0)
        readerThroughput(rawPlan);
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    // The coordinator writes its logs under the data folder: keep them out of the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    bench::pinToTwoCores();
    const std::unique_ptr<bench::XDesktop> desktop = bench::showOnOwnDesktop(home.filePath("desktop"));
    QApplication app(argc, argv);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    const QStringList arguments = app.arguments().mid(1);
    const bool disk = !arguments.contains(QStringLiteral("--tmpfs"));
    const bool tmpfs
        = !arguments.contains(QStringLiteral("--disk")) && QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    // /tmp may be a tmpfs; /var/tmp is on disk on every usual layout.
    if (disk)
        compare(QStringLiteral("/var/tmp"), "disk");
    if (tmpfs)
        compare(QStringLiteral("/dev/shm"), "tmpfs");
    return 0;
}

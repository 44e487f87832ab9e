/*
 * Times first backups to a fake Drive server. For each file set it writes a source folder, then
 * repeats rounds of a curl chain, rclone over TLS when asked and available, and the whole program,
 * rotating which side goes first. Each round answers wall and CPU seconds: curl and rclone are
 * charged their waited-for children's CPU, the program its own process's. Every program round gets
 * a fresh support folder and BenchProgram, signed in with a refresh token the server issues. At
 * the end it prints spreads, median ratios against each baseline and the servers' violation
 * counts.
 */
#include "support/DriveBench.h"

#include "support/BenchProgram.h"
#include "support/CurlDrive.h"
#include "support/Spread.h"
#include "support/TlsPeer.h"
#include "support/TwoCores.h"
#include "support/XDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/vfs.h>

#include <linux/magic.h>

#include <qcoro/qcorotask.h>

namespace mv::bench {

namespace {

// 1 << 20 is 1,048,576 bytes; curlRound sends the big file in PUTs of this size, and writeSource
// writes it in pieces of it.
constexpr qint64 chunk = 1 << 20; // the program's upload piece
// Rounds a side takes its turn first in; a set makes this many rounds a side.
constexpr int firstTurns = 2;

// Wall-clock and CPU seconds of one side of one round.
struct Cost {
    double seconds = 0;
    double cpu = 0;
};

// Sums user and system time; for example 1 s 250000 µs user and 0 s 500000 µs system give 1.75.
// RUSAGE_CHILDREN counts only children that were waited for.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Posts an empty JSON object and reads one string field of the answer; an unparsable answer or a
// missing field gives an empty string.
QString controlText(const QUrl& base, const QString& path, const QString& key)
{
    return QJsonDocument::fromJson(control(base, "POST", path, "{}")).object().value(key).toString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void writeSource(const QString& source, const DriveFileSet& set)
{
    QDir().mkpath(source);
    for (int i = 0; i < set.count; ++i)
        writeFile(source + QStringLiteral("/f%1.bin").arg(i), QByteArray(set.size, char('a' + i % 26)));
    if (set.bigSize == 0)
        return;
    QFile big(source + "/big.bin");
    if (!big.open(QIODevice::WriteOnly))
        qFatal("cannot write the big file");
    const QByteArray piece(chunk, 'x');
    for (qint64 written = 0; written < set.bigSize; written += chunk)
        big.write(piece);
}

// The same requests with curl: every session start in one process, then every PUT in a second, the big
// file in the program's 1 MiB pieces. Its CPU is that of the curl processes, which are waited for.
Cost curlRound(const QUrl& base, const QString& source, const QString& scratch, const DriveFileSet& set)
{
    control(base, "POST", "reset");
    const QString token = controlText(base, "oauth/token", "access_token");
    // Children's CPU accumulates over the process's life, so a round's share is the difference
    // across it.
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QStringList starts;
    if (set.bigSize)
        starts << startArguments(base, token, set.bigSize, "big.bin");
    for (int i = 0; i < set.count; ++i)
        starts << startArguments(base, token, set.size, QStringLiteral("f%1.bin").arg(i));
    writeFile(scratch + "/starts.cfg", starts.join("next\n").toUtf8());
    const QStringList sessions
        = QString::fromUtf8(curlConfig(scratch + "/starts.cfg")).split('\n', Qt::SkipEmptyParts);
    // One session URL per start block: the big file's first when there is one, then f0 onward, the
    // order the PUT loops index by through `first`.
    if (sessions.size() != starts.size())
        qFatal("curl started %lld sessions", qlonglong(sessions.size()));
    QStringList puts;
    const qsizetype first = set.bigSize ? 1 : 0;
    // For example a 3 MiB big file gives bytes 0-1048575/3145728, 1048576-2097151/3145728 and
    // 2097152-3145727/3145728, each sending scratch/piece.bin.
    for (qint64 offset = 0; offset < set.bigSize; offset += chunk)
        puts << putArguments(sessions[0].trimmed(), scratch + "/piece.bin",
            QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + chunk - 1).arg(set.bigSize));
    for (int i = 0; i < set.count; ++i)
        puts << putArguments(sessions[first + i].trimmed(), source + QStringLiteral("/f%1.bin").arg(i),
            QStringLiteral("bytes 0-%1/%2").arg(set.size - 1).arg(set.size));
    writeFile(scratch + "/puts.cfg", puts.join("next\n").toUtf8());
    curlConfig(scratch + "/puts.cfg");
    return { timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore };
}

// `rclone copy` of the source folder into a new Drive folder, from a fresh start: its CPU is that of the
// processes it runs in, which are waited for.
Cost rcloneRound(const TlsPeer& peer, const QUrl& base, const QString& source)
{
    // The reset and the new access token happen before the timer starts, so neither counts in the
    // round.
    control(base, "POST", "reset");
    const QString token = controlText(base, "oauth/token", "access_token");
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    if (const int status = peer.rcloneCopy(source, token); status != 0)
        qFatal("rclone copy ended with %d", status);
    return { timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore };
}

// One first backup as the program makes it: a new support folder, the hub signed in as a previous launch
// would have left it, the dashboard open on its overview, a manual run through the hub's coordinator.
Cost programRound(const QUrl& base, const QString& source, const QString& root, const QString& clientFile,
    const DriveFileSet& set)
{
    control(base, "POST", "reset");
    // Declared before program, so program is destroyed first and the folder is removed after it.
    QTemporaryDir support(root + "/support-XXXXXX");
    BenchProgram program(support.path(), base);
    AppState& state = program.state();
    // Each waitFor runs its task to completion, so the client file, refresh token and account
    // address are all stored before load() runs.
    QCoro::waitFor(state.googleAuth().importClientFile(clientFile));
    QCoro::waitFor(state.googleCredentials().save(
        controlText(base, "oauth/issue", "refresh_token"), QString(GoogleCredentialStore::refreshToken)));
    QCoro::waitFor(state.googleCredentials().save(
        QStringLiteral("person@example.com"), QString(GoogleCredentialStore::accountEmail)));
    QCoro::waitFor(state.googleAuth().load());
    if (!state.googleAuth().account())
        qFatal("not signed in to the fake Google server");

    BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
    job.name = QStringLiteral("Bench");
    job.source.path = source;
    BackupDestination destination = BackupDestination::create(job.createdAt);
    destination.name = QStringLiteral("Bench Drive");
    destination.kind = DestinationKind::googleDrive;
    destination.googleFolderName = QStringLiteral("Bench");
    job.destinations = { destination };
    program.store().addJob(job);

    // The sign-in and job setup stay outside the measured span; RUSAGE_SELF covers every thread of
    // this process.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    program.run(job, destination);
    const Cost cost { timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore };

    const BackupRunRecord row = program.lastRow();
    // Expected files are count plus one for the big file; 100 small files and a big one give 101.
    const qint64 files = set.count + (set.bigSize ? 1 : 0);
    if (row.result != RunResult::success || row.filesCopied != files)
        qFatal("the run ended %s with %lld files: %s", qPrintable(toString(row.result)),
            qlonglong(row.filesCopied), qPrintable(row.errorSummary.value_or(QString())));
    return cost;
}

void printSpread(const char* label, const std::vector<double>& values)
{
    const Spread s = spreadOf(values);
    std::printf("  %-28s %8.3f %8.3f %8.3f\n", label, s.min, s.median, s.max);
}

void printRatio(const char* label, double ratio, double goal)
{
    // The ratio is met when at most the goal, so 1.8 against 2.0 is met.
    std::printf("  %-34s %5.2f   goal <= %.1f   %s\n", label, ratio, goal, ratio <= goal ? "met" : "NOT MET");
}

} // namespace

int runDriveBench(int argc, char** argv, const QList<DriveFileSet>& sets)
{
    // Unbuffered, so each line appears as soon as printed, even if a later qFatal ends the bench.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The fake server, every curl it starts and the X server run on the same two cores.
    pinToTwoCores();
    const QTemporaryDir desktopHome;
    // Made before the QApplication, which picks its platform and display when constructed.
    const std::unique_ptr<XDesktop> desktop = showOnOwnDesktop(desktopHome.path());
    QApplication app(argc, argv);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    // /tmp may be a tmpfs; /var/tmp is on disk on every usual layout.
    QTemporaryDir dir(QStringLiteral("/var/tmp/marrowvale-bench-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot make a folder in /var/tmp");
    struct statfs facts { };
    // Only a note: the bench still runs on a tmpfs, but its figures then carry no disk cost.
    if (statfs(QFile::encodeName(dir.path()).constData(), &facts) == 0 && facts.f_type == TMPFS_MAGIC)
        std::printf("note: %s is a tmpfs, not a disk\n", qPrintable(dir.path()));
    QProcess server;
    const QUrl base = startFakeGoogle(server, dir.path(), { "--sink" });
    // The one body every big-file PUT of the curl chain sends.
    writeFile(dir.filePath("piece.bin"), QByteArray(chunk, 'x'));
    const QJsonObject client { { "installed",
        QJsonObject {
            { "client_id", "cid-123.apps.googleusercontent.com" }, { "client_secret", "s3cr+t/=&x" } } } };
    writeFile(dir.filePath("client.json"), QJsonDocument(client).toJson());

    std::unique_ptr<TlsPeer> tls;
    QProcess tlsServer;
    QUrl tlsBase;
    // The TLS peer is made only when some set asks for TLS; tls stays null otherwise, which the
    // final report checks.
    if (std::any_of(sets.begin(), sets.end(), [](const DriveFileSet& set) { return set.overTls; })) {
        tls = std::make_unique<TlsPeer>(dir.filePath("tls"));
        tlsBase = tls->start(tlsServer, { "--sink" });
        if (!TlsPeer::hasRclone())
            std::printf(
                "note: rclone is not installed (scripts/run-benchmarks installs it); no rclone rows\n");
    }

    for (const DriveFileSet& set : sets) {
        const QUrl& peer = set.overTls ? tlsBase : base;
        const QString source = dir.filePath(QStringLiteral("source"));
        writeSource(source, set);
        struct Side {
            const char* name;
            std::function<Cost()> round;
            std::vector<double> times, cpu;
        };
        std::vector<Side> sides;
        // The lambdas capture by reference and are called only within this iteration, while
        // source, set and peer are alive.
        sides.push_back({ set.overTls ? "curl chain over TLS" : "curl chain",
            [&] { return curlRound(peer, source, dir.path(), set); }, {}, {} });
        if (set.overTls && TlsPeer::hasRclone())
            sides.push_back({ "rclone copy", [&] { return rcloneRound(*tls, peer, source); }, {}, {} });
        sides.push_back({ "program",
            [&] { return programRound(peer, source, dir.path(), dir.filePath("client.json"), set); }, {},
            {} });
        // Three sides make six rounds, in which each side goes first twice.
        const int rounds = firstTurns * int(sides.size());
        for (int round = 0; round < rounds; ++round) {
            // Each side goes first as often as the others, so none always finds another's reads in the page
            // cache.
            for (std::size_t turn = 0; turn < sides.size(); ++turn) {
                Side& side = sides[(turn + std::size_t(round)) % sides.size()];
                const Cost cost = side.round();
                side.times.push_back(cost.seconds);
                side.cpu.push_back(cost.cpu);
            }
        }
        std::printf("first backup to Drive%s, %s (%d rounds, alternating; seconds min, median, max)\n",
            set.overTls ? " over TLS" : "", set.name, rounds);
        for (const Side& side : sides)
            printSpread((std::string(side.name) + ", time").c_str(), side.times);
        for (const Side& side : sides)
            printSpread((std::string(side.name) + ", CPU").c_str(), side.cpu);
        // The program is always pushed last, so every earlier side is a baseline.
        const Side& program = sides.back();
        for (std::size_t i = 0; i + 1 < sides.size(); ++i) {
            const Side& baseline = sides[i];
            // The goals hold against the last baseline: rclone over TLS, the curl chain otherwise.
            const bool goals = i + 2 == sides.size();
            const std::string against = std::string("(program/") + baseline.name + ")";
            const double timeRatio = spreadOf(program.times).median / spreadOf(baseline.times).median;
            const double cpuRatio = spreadOf(program.cpu).median / spreadOf(baseline.cpu).median;
            if (goals)
                printRatio(("time " + against).c_str(), timeRatio, set.timeGoal);
            else
                std::printf("  %-34s %5.2f\n", ("time " + against).c_str(), timeRatio);
            // A set without cpuGoal prints its CPU ratio with no verdict.
            if (goals && set.cpuGoal)
                printRatio(("CPU " + against).c_str(), cpuRatio, *set.cpuGoal);
            else
                std::printf("  %-34s %5.2f\n", ("CPU " + against).c_str(), cpuRatio);
        }
        // Removed so the next set writes its source into an empty folder.
        QDir(source).removeRecursively();
    }
    if (tls) {
        const QJsonArray violations = QJsonDocument::fromJson(control(tlsBase, "GET", "violations")).array();
        std::printf("fake server over TLS, violations %lld\n", qlonglong(violations.size()));
        tlsServer.terminate();
        tlsServer.waitForFinished(10000);
    }
    const QJsonArray violations = QJsonDocument::fromJson(control(base, "GET", "violations")).array();
    std::printf("fake server violations %lld\n", qlonglong(violations.size()));
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}

} // namespace mv::bench

// Pruning one versioned snapshot of 100,000 hard-linked files against `rm -rf` of an identical tree, and a
// mirror preview against `rsync --dry-run` with the same arguments. Each pair runs in the same process,
// alternating which goes first; the medians of several rounds are printed with their ratio.

#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/MirrorPreviewService.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

using namespace mv;

namespace {

// Three rounds give a median that is the middle value; rounds 0 and 2 time ours first and round 1
// times the baseline first.
constexpr int rounds = 3;
constexpr int snapshotFiles = 100'000;
// With 100,000 snapshot files this makes 200 folders, d0000 to d0199.
constexpr int filesPerFolder = 500;
constexpr int mirrorFiles = 20'000;
constexpr int mirrorDeletions = 5'000;

// Waits with no time limit. A program that cannot start, crashes or exits non-zero stops the whole
// benchmark. Standard output is discarded so it does not mix with the report.
void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        qFatal("%s %s failed", qPrintable(program), qPrintable(arguments.join(u' ')));
}

void writeFiles(const QString& root, int count, const QString& prefix)
{
    for (int i = 0; i < count; ++i) {
        // The folder number is the index divided by filesPerFolder, padded to four digits: index
        // 1234 goes to d0002 as f1234.txt.
        const QString folder = root + QStringLiteral("/d%1").arg(i / filesPerFolder, 4, 10, QLatin1Char('0'));
        // Indices ascend from 0, so each folder is made just before its first file. mkpath also
        // succeeds on a folder that already exists, which lets the deletions be written into the
        // copied mirror tree.
        if (i % filesPerFolder == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/%1%2.txt").arg(prefix).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Takes a copy, so sorting leaves the caller's list in its order. With an even count it returns
// the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, const char* baselineName, const std::vector<double>& ours,
    const std::vector<double>& baseline)
{
    // Ours over the baseline: 120 ms against 100 ms prints ratio 1.20, just at the target.
    const double a = median(ours);
    const double b = median(baseline);
    std::printf(
        "%-44s %10.1f ms   %-26s %10.1f ms   ratio %.2f (target <= 1.20)\n", what, a, baselineName, b, a / b);
}

// Two snapshots of the same files: the old one is all hard links to the newer one, as --link-dest makes it.
void prunePair(const QString& base, std::vector<double>& ours, std::vector<double>& baseline, bool oursFirst)
{
    const QString destination = base + QStringLiteral("/destination");
    const QString source = destination + QStringLiteral("/2026-12-10_090000");
    const QString old = destination + QStringLiteral("/2026-12-09_090000");
    const QString copy = base + QStringLiteral("/copy");
    // Both trees are made afresh each round because both are deleted in it. As hard links to the
    // same source, the old snapshot and the copy hold the same number of entries.
    run(QStringLiteral("/bin/cp"), { QStringLiteral("-al"), source, old });
    run(QStringLiteral("/bin/cp"), { QStringLiteral("-al"), source, copy });
    const auto prune = [&] {
        // value_or turns a failed prune into an empty list. Only a result that is exactly the old
        // snapshot's path passes, so a failure or a wrong removal stops the run.
        if (VersionedStore::prune(destination, 1, source).value_or(QStringList {}) != QStringList { old })
            qFatal("prune did not remove the old snapshot");
    };
    const auto remove = [&] { run(QStringLiteral("/bin/rm"), { QStringLiteral("-rf"), copy }); };
    if (oursFirst) {
        ours.push_back(milliseconds(prune));
        baseline.push_back(milliseconds(remove));
    } else {
        baseline.push_back(milliseconds(remove));
        ours.push_back(milliseconds(prune));
    }
}

void benchPrune()
{
    QTemporaryDir base;
    const QString destination = base.filePath(QStringLiteral("destination"));
    writeFiles(destination + QStringLiteral("/2026-12-10_090000"), snapshotFiles, QStringLiteral("f"));
    // The marker is written once, before the rounds; prunePair removes only the old snapshot and
    // the copy.
    QFile marker(destination + u'/' + VersionedStore::markerFileName);
    if (!marker.open(QIODevice::WriteOnly) || marker.write(VersionedStore::markerContent) < 0)
        qFatal("cannot write the marker");
    marker.close();
    std::vector<double> ours;
    std::vector<double> baseline;
    for (int round = 0; round < rounds; ++round)
        prunePair(base.path(), ours, baseline, round % 2 == 0);
    report("prune one snapshot of 100,000 hard links", "rm -rf of the same tree", ours, baseline);
}

void benchMirrorPreview()
{
    QTemporaryDir base;
    QTemporaryDir support;
    // The support folder variable is set for the rest of this process, before the plan is built.
    qputenv("MARROWVALE_SUPPORT_DIR", support.path().toUtf8());
    const QString source = base.filePath(QStringLiteral("source"));
    const QString target = base.filePath(QStringLiteral("mirror"));
    writeFiles(source, mirrorFiles, QStringLiteral("f"));
    // The target does not exist yet, so cp -a makes it a full copy of the source.
    run(QStringLiteral("/bin/cp"), { QStringLiteral("-a"), source, target });
    // 5,000 files exist only in the mirror, in the ten folders the copy already made. The preview
    // must count them as deletions, and the check below confirms it.
    writeFiles(target, mirrorDeletions, QStringLiteral("gone"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    BackupJob job = BackupJob::create(now);
    job.mode = BackupMode::mirror;
    job.source.path = source;
    BackupDestination destination = BackupDestination::create(now);
    destination.path = target;
    const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);
    // The same command the preview runs, without the program around it.
    const RunPlan dryRun = MirrorPreviewService::dryRun(plan);

    const auto preview = [&] {
        // waitFor blocks here until the preview coroutine finishes.
        const auto result = QCoro::waitFor(MirrorPreviewService::preview(plan));
        if (!result || result->totalDeletions != mirrorDeletions)
            qFatal("the preview did not count %d deletions", mirrorDeletions);
    };
    const auto raw = [&] { run(dryRun.executable, dryRun.arguments); };
    std::vector<double> ours;
    std::vector<double> baseline;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours.push_back(milliseconds(preview));
            baseline.push_back(milliseconds(raw));
        } else {
            baseline.push_back(milliseconds(raw));
            ours.push_back(milliseconds(preview));
        }
    }
    report("mirror preview, 20,000 files, 5,000 deletions", "rsync --dry-run, same args", ours, baseline);
}

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before any QProcess or QCoro wait runs.
    QCoreApplication app(argc, argv);
    benchPrune();
    benchMirrorPreview();
    return 0;
}

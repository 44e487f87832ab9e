/*
 * Tests RsyncProcessController by running real rsync, shell scripts that stand in for rsync, and
 * rsync over an ssh server, then checking the outcome, the events, the log file and how signals
 * end the child. Events gathers the handler's callbacks under a mutex because they arrive from
 * reader threads. planFor and withPartialFolder build the plans, and runToEnd and failure drive
 * the run coroutine to its end. Several scripts print "XFER <pid>" so the test can read the
 * child's pid from the first event and signal it or inspect /proc. When given the
 * --run-until-killed switch, main instead runs one transfer as a helper process that a test kills
 * from outside.
 */
#include "engine/place/PartialFolder.h"
#include "engine/place/SSHCommand.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/rsync/RsyncProcessController.h"
#include "engine/rsync/RsyncRunError.h"
#include "model/AppSettings.h"
#include "model/BackupJob.h"
#include "model/KeychainService.h"
#include "platform/Executables.h"
#include "support/BuiltPrograms.h"
#include "support/ExecutableScript.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/SshServer.h"
#include "support/StartedProcess.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

using mv::RsyncEvent;
using mv::RsyncOutcome;
using mv::RsyncProcessController;
using mv::RunPlan;
using namespace std::chrono_literals;

namespace {

// A local plan as the transfer hands it to the controller: with rsync's temporary folder made.
RunPlan withPartialFolder(RunPlan plan)
{
    // The plan is taken by value, so prepare changes this copy and the copy is returned, leaving
    // the caller's plan untouched.
    mv::PartialFolder::prepare(plan);
    return plan;
}

// The events of one run, gathered from the reader threads.
class Events {
public:
    RsyncProcessController::EventHandler handler()
    {
        // The lambda captures this, so the Events object must outlive every run that was given
        // this handler.
        return [this](const RsyncEvent& event) {
            // Reader threads may push while the test thread counts or searches, so every access
            // takes the same lock.
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        };
    }
    qsizetype count() const
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    bool sawItem(const QString& name) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_events.cbegin(), m_events.cend(),
            [&](const RsyncEvent& event) { return event.transferredName == name; });
    }
    // Returns the name of the earliest event that carries a transferred name. The pid-printing
    // scripts use this as the child's pid.
    std::optional<QString> firstItem() const
    {
        std::lock_guard lock(m_mutex);
        for (const RsyncEvent& event : m_events) {
            if (event.transferredName)
                return event.transferredName;
        }
        return std::nullopt;
    }
    bool sawProgress() const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(
            m_events.cbegin(), m_events.cend(), [](const RsyncEvent& event) { return event.sample; });
    }

private:
    // Mutable so that the const queries can lock it.
    mutable std::mutex m_mutex;
    std::vector<RsyncEvent> m_events;
};

// A plan that runs `executable` as if it were rsync.
RunPlan planFor(const QString& executable, const QStringList& arguments = {})
{
    RunPlan plan;
    plan.executable = executable;
    plan.arguments = arguments;
    // The environment the controller hands its child. childGetsThePlanAndTheAskpassEntriesOnly
    // shows it holds only LANG, LC_ALL, PATH and the askpass entries.
    plan.environment = mv::PlanBuilder::childEnvironment();
    return plan;
}

RsyncOutcome runToEnd(
    RsyncProcessController& controller, const RunPlan& plan, const QString& log, Events& events)
{
    // QCoro::waitFor blocks this thread until the run's task completes, so the events have all
    // been delivered by the time it returns.
    return QCoro::waitFor(controller.run(plan, log, events.handler()));
}

// The error a run fails with, if it does. (QCoro::waitFor cannot pass an exception on.)
QCoro::Task<std::optional<mv::RsyncRunError>> failure(
    RsyncProcessController* controller, RunPlan plan, QString log)
{
    // Stays empty when the run ends normally, so a launch that works reads as "no failure".
    std::optional<mv::RsyncRunError> error;
    try {
        // The plan and log are taken by value so that the coroutine frame keeps its own copies
        // across this suspension.
        co_await controller->run(plan, log, {});
    } catch (const mv::RsyncRunError& thrown) {
        error = thrown;
    }
    co_return error;
}

QStringList logLines(const QString& path)
{
    // SkipEmptyParts drops the empty piece after the final newline, so a log of "a\nb\n" yields
    // {"a", "b"}.
    return QString::fromUtf8(mv::test::TempDir::read(path)).split(u'\n', Qt::SkipEmptyParts);
}

// The switch on which this test program runs one rsync transfer into a log and waits to be killed: "<switch>
// <source> <destination> <log> <rsync>".
constexpr char runUntilKilled[] = "--run-until-killed";

int runTransferUntilKilled(int argc, char** argv)
{
    // The helper process needs its own application object, because main reaches here before
    // creating one.
    QCoreApplication app(argc, argv);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    mv::BackupJob job = mv::BackupJob::create(now);
    // argv[1] is the switch, and 2 to 5 are source, destination, log and rsync, matching the argc
    // == 6 check in main.
    job.source.path = QFile::decodeName(argv[2]);
    mv::BackupDestination destination = mv::BackupDestination::create(now);
    destination.path = QFile::decodeName(argv[3]);
    mv::AppSettings settings;
    settings.rsyncPath = QFile::decodeName(argv[5]);
    RsyncProcessController controller;
    // Builds the plan as a real job would. The fake rsync in aKilledRunsLogListsWhatWasCopied
    // never ends, so this process is killed before it reaches its return.
    QCoro::waitFor(controller.run(withPartialFolder(mv::PlanBuilder::build(job, destination, settings, now)),
        QFile::decodeName(argv[4]), {}));
    return 0;
}

bool isAlive(qint64 pid)
{
    // Signal 0 only tests whether the process exists. The pid > 0 guard matters because kill with
    // 0 or a negative pid would signal a whole process group.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The state letter of a process in /proc ('T' once stopped), or 0 when it cannot be read.
char processState(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) S ...": the name may hold anything, so read after its last parenthesis.
    const qsizetype close = text.lastIndexOf(')');
    // For "42 (a) b) T 1" the last ')' is the one before " T", and close + 2 skips the space to
    // land on 'T'. If the text ends early, the result is 0.
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

} // namespace

class tst_RsyncProcessController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Points the askpass variable at the helper built with the tests, which
    // childGetsThePlanAndTheAskpassEntriesOnly then expects in SSH_ASKPASS.
    void initTestCase() { mv::test::useBuiltAskpass(); }

    void realRsyncCopiesWithEventsStatisticsAndAnOwnerOnlyLog()
    {
        mv::test::TempDir dir;
        mv::BackupJob job = mv::BackupJob::create(QDateTime::currentDateTimeUtc());
        job.source.path = dir.mkdir("source");
        dir.write("source/a.txt", "alpha");
        dir.write("source/sub/b.txt", QByteArray(299'995, 'b')); // 300,000 bytes in all, exact in "300.00K"
        mv::BackupDestination destination = mv::BackupDestination::create(job.createdAt);
        destination.path = dir.filePath("backup");
        const RunPlan plan
            = withPartialFolder(mv::PlanBuilder::build(job, destination, mv::AppSettings(), job.createdAt));

        RsyncProcessController controller;
        Events events;
        const QString log = dir.filePath("run.log");
        QElapsedTimer around;
        around.start();
        const RsyncOutcome outcome = runToEnd(controller, plan, log, events);
        const qint64 aroundNanoseconds = around.nsecsElapsed();

        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.findings.stats.filesTransferred, 2);
        // Four entries counts the source folder and sub as well as the two files.
        QCOMPARE(outcome.findings.stats.totalFiles, 4);
        // 5 bytes of a.txt plus 299,995 of b.txt make the 300,000.
        QCOMPARE(outcome.findings.stats.transferredBytes, 300'000);
        QVERIFY(outcome.findings.errors.isEmpty() && !outcome.cancelled && !outcome.logTruncated);
        QCOMPARE(outcome.logPath, log);
        // Measured within the call, in seconds.
        QVERIFY2(outcome.duration > 0 && outcome.duration * 1e9 <= double(aroundNanoseconds),
            qPrintable(QString::number(outcome.duration)));
        QVERIFY(events.sawItem("a.txt") && events.sawItem("sub/b.txt") && events.sawProgress());
        QCOMPARE(mv::test::TempDir::read(dir.filePath("backup/sub/b.txt")).size(), 299'995);
        const QStringList lines = logLines(log);
        QVERIFY(lines.contains("XFER sub/b.txt"));
        QVERIFY(lines.contains("Number of regular files transferred: 2"));
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(log).constData(), &status), 0);
        // Only the owner may read or write the log.
        QCOMPARE(status.st_mode & 0777, 0600u);

        // After the run has ended, neither call finds a process to act on, so both return false.
        QVERIFY(!controller.cancel()); // nothing runs any more
        QVERIFY(!controller.pause());
    }

    // rsync escapes names it cannot print under LC_ALL=C, and a backslash only where it would read as an
    // escape; the names reported for copies and deletions are the names on disk all the same.
    void realRsyncNamesArriveAsTheyAreOnDisk()
    {
        mv::test::TempDir dir;
        const QStringList names { "café.txt", "a\\#b", "d\\#123", "nl\nx", "back\\", " lead", "trail " };
        mv::BackupJob job = mv::BackupJob::create(QDateTime::currentDateTimeUtc());
        job.source.path = dir.mkdir("source");
        for (const QString& name : names)
            dir.write("source/" + name, "x");
        mv::BackupDestination destination = mv::BackupDestination::create(job.createdAt);
        destination.path = dir.filePath("backup");
        RsyncProcessController controller;
        // The pointer to member picks which event field to collect, so one helper serves both the
        // copy run and the mirror run. "./" is the entry for the top folder and is left out.
        const auto namesOf = [&](const QString& log, std::optional<QString> RsyncEvent::*field) {
            QStringList seen;
            QCoro::waitFor(controller.run(
                withPartialFolder(mv::PlanBuilder::build(job, destination, mv::AppSettings(), job.createdAt)),
                log, [&](const RsyncEvent& event) {
                    if (event.*field && *(event.*field) != "./")
                        seen << *(event.*field);
                }));
            seen.sort();
            return seen;
        };
        QStringList sorted = names;
        sorted.sort();

        QCOMPARE(namesOf(dir.filePath("copy.log"), &RsyncEvent::transferredName), sorted);
        // The log keeps rsync's escaped form of the name, while the events carry the name as it is
        // on disk.
        QVERIFY(mv::test::TempDir::read(dir.filePath("copy.log")).contains("XFER caf\\#303\\#251.txt"));
        for (const QString& name : names)
            QVERIFY(QFile::remove(dir.filePath("source/" + name)));
        job.mode = mv::BackupMode::mirror;
        QCOMPARE(namesOf(dir.filePath("mirror.log"), &RsyncEvent::deletion), sorted);
    }

    void copiesOverSshIntoTheHomeFolderWithAStoredPassphrase()
    {
        mv::test::TempDir dir;
        mv::BackupJob job = mv::BackupJob::create(QDateTime::currentDateTimeUtc());
        job.source.path = dir.mkdir("source");
        dir.write("source/note.txt", "over ssh");
        const QDateTime sourceTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        // Both the access time and the modification time of the source folder are set to
        // sourceTime, so the server's copy can be checked for the same time.
        const timespec times[2] { { sourceTime.toSecsSinceEpoch(), 0 },
            { sourceTime.toSecsSinceEpoch(), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(job.source.path).constData(), times, 0), 0);
        mv::test::SshServer server;
        // A unique folder name keeps runs apart in the shared home folder, and the scope guard
        // removes it afterwards.
        const QString top = "marrowvale-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString home = mv::test::SshServer::home();
        const auto cleanUp = qScopeGuard([&] { QDir(home + '/' + top).removeRecursively(); });
        QVERIFY(QDir().mkpath(home + '/' + top));
        mv::BackupDestination destination = server.destination("~/" + top + "/docs");
        destination.identityFile = server.addProtectedKey("correct horse");
        QVERIFY(mv::KeychainService::savePassphrase("correct horse", destination.id));
        // The stored passphrase is deleted even when a check fails.
        const auto forget = qScopeGuard([&] { mv::KeychainService::deletePassphrase(destination.id); });

        // As the pre-run checks build it for a destination with a stored passphrase.
        RunPlan plan = mv::PlanBuilder::build(
            job, destination, mv::AppSettings(), job.createdAt, std::nullopt, std::nullopt, true);
        // The askpass entries for this destination let ssh fetch the stored passphrase instead of
        // asking on a terminal.
        plan.environment.insert(mv::SSHCommand::askpassEnvironment(destination.id));
        RsyncProcessController controller;
        Events events;
        const RsyncOutcome outcome = runToEnd(controller, plan, dir.filePath("log"), events);
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.findings.errors.join('\n') + server.log()));
        QCOMPARE(mv::test::TempDir::read(home + '/' + top + "/docs/note.txt"), QByteArray("over ssh"));
        // The server keeps no partial folder, and the folder the times rsync gave it.
        QVERIFY(!QFileInfo::exists(home + '/' + top + "/docs/.rsync-partial"));
        QCOMPARE(QFileInfo(home + '/' + top + "/docs").lastModified(), sourceTime);
        QVERIFY(!QFileInfo::exists(home + "/~")); // not a folder literally named "~"
        QVERIFY(events.sawItem("note.txt"));
    }

    void childGetsThePlanAndTheAskpassEntriesOnly()
    {
        mv::test::TempDir dir;
        // The script echoes its arguments one per line, then its sorted environment, then the
        // target of its standard input.
        const QString script = mv::test::executableScript(dir, "fake-rsync",
            "for a in \"$@\"; do echo \"arg:$a\"; done; env | sort; "
            "readlink /proc/self/fd/0");
        RsyncProcessController controller;
        Events events;
        const RsyncOutcome outcome
            = runToEnd(controller, planFor(script, { "--one", "two words" }), dir.filePath("log"), events);
        QCOMPARE(outcome.exitCode, 0);
        QStringList lines = logLines(dir.filePath("log"));
        lines.removeIf([](const QString& line) { return line.startsWith("PWD="); }); // the shell's own
        // The exact list shows that the arguments arrive unsplit ("two words" stays one argument),
        // that nothing else from the test's environment reaches the child, and that standard input
        // is /dev/null.
        QCOMPARE(lines,
            (QStringList { "arg:--one", "arg:two words", "LANG=C", "LC_ALL=C",
                "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                "SSH_ASKPASS=" + mv::askpassExecutablePath(), "SSH_ASKPASS_REQUIRE=force", "/dev/null" }));
    }

    void pauseResumeAndCancelARealTransfer()
    {
        mv::test::TempDir dir;
        dir.write("source/big.bin", QByteArray(4'000'000, 'x'));
        RsyncProcessController controller;
        // No run has begun, so there is nothing to resume.
        QVERIFY(!controller.resume());
        // --bwlimit=200 slows the 4,000,000-byte copy enough that it is still running while it is
        // paused, resumed and cancelled.
        const RunPlan plan = planFor("/usr/bin/rsync",
            { "--recursive", "--outbuf=L", "--info=progress2,name0", "--bwlimit=200",
                dir.filePath("source") + "/", dir.filePath("backup") });
        Events events;
        auto task = controller.run(plan, dir.filePath("log"), events.handler());
        // Waits until rsync reports progress, so the child exists before it is paused.
        MV_TRY_VERIFY(events.sawProgress());

        QVERIFY(!controller.resume()); // not paused
        QVERIFY(controller.pause());
        QVERIFY(!controller.pause()); // already paused
        QVERIFY(controller.resume());
        QVERIFY(!controller.resume());
        QVERIFY(controller.pause());
        // The child is paused at this point. The cancel continues it and asks it to stop.
        QVERIFY(controller.cancel()); // continued, then asked to stop: rsync ends itself
        const RsyncOutcome outcome = QCoro::waitFor(std::move(task));
        // rsync's own status for a termination request: it ran its handler, so no SIGKILL ended it.
        QCOMPARE(outcome.exitCode, 20);
        QVERIFY(outcome.cancelled);
        // This note is written only when a child ends while still paused, so its absence shows the
        // cancel continued the child.
        QVERIFY(!logLines(dir.filePath("log")).contains("Process was still paused when it ended."));
    }

    void cancelOfAPausedChildContinuesItBeforeTerminating()
    {
        mv::test::TempDir dir;
        // The child waits with a builtin and starts no command: a shell stopped while it forks one (dash's
        // vfork) sits in state D, not T, until it is continued.
        const QString script = mv::test::executableScript(dir, "child",
            "[ -n \"$BASH_VERSION\" ] || exec bash \"$0\"\n"
            "mkfifo \"$0.idle\"; exec 3<>\"$0.idle\"\n"
            "trap 'echo terminated; exit 7' TERM; echo \"XFER $$\"\n"
            "while :; do read -r -t 0.05 -u 3 _; done");
        RsyncProcessController controller;
        Events events;
        auto task = controller.run(planFor(script), dir.filePath("log"), events.handler());
        MV_TRY_VERIFY(events.firstItem());
        QVERIFY(controller.pause());
        // Waits until /proc shows the child stopped, so the cancel really acts on a paused
        // process.
        MV_TRY_COMPARE(processState(events.firstItem()->toInt()), 'T');
        QVERIFY(controller.cancel());
        const RsyncOutcome outcome = QCoro::waitFor(std::move(task));
        // A stopped child runs no trap: it ended through its own, so it was continued, and no SIGKILL came
        // 4 s later.
        QCOMPARE(outcome.exitCode, 7);
        QVERIFY(outcome.cancelled);
        const QStringList lines = logLines(dir.filePath("log"));
        QVERIFY(lines.contains("terminated"));
    }

    void childIgnoringTerminationIsKilledFourSecondsLater()
    {
        mv::test::TempDir dir;
        // Shrugs SIGTERM off, saying so, and goes on.
        const QString script = mv::test::executableScript(dir, "stubborn",
            "trap 'echo XFER shrugged' TERM; echo 'XFER ready'; while :; do sleep 0.05; done");
        mv::test::ManualClock clock;
        // The ManualClock lets the test move time forward itself instead of waiting out the kill
        // delay.
        RsyncProcessController controller(clock);
        Events events;
        auto task = controller.run(planFor(script), dir.filePath("log"), events.handler());
        MV_TRY_VERIFY(events.sawItem("ready"));
        QVERIFY(controller.cancel());
        MV_TRY_VERIFY(events.sawItem("shrugged"));
        // One millisecond short of the delay, the kill alarm is still pending and the child lives
        // on.
        clock.advance(RsyncProcessController::killDelay - 1ms);
        QCOMPARE(clock.pendingAlarms(), 1); // the kill is still to come
        // The final millisecond fires the alarm, and SIGKILL ends the child.
        clock.advance(1ms);
        const RsyncOutcome outcome = QCoro::waitFor(std::move(task));
        // A death by signal is reported as 128 plus the signal number, here 128 + 9.
        QCOMPARE(outcome.exitCode, 128 + SIGKILL);
        QCOMPARE(outcome.findings.errors, QStringList { "rsync was stopped by signal 9." });
        QVERIFY(outcome.cancelled);
    }

    void signalEndsAreNeverSuccessOrPartialTransfer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors");
        // A signal numbered 24 must appear as 128 + 24 with a signal error, so it is not taken for
        // exit status 24.
        QTest::newRow("SIGXCPU is not 24") << QByteArray("kill -XCPU $$") << 128 + SIGXCPU
                                           << QStringList { "rsync was stopped by signal 24." };
        // When rsync printed its own error line before the signal, that line is the error, not the
        // generic signal message.
        QTest::newRow("rsync's own error line is kept")
            << QByteArray("echo 'rsync error: received SIGUSR1 (code 19)' >&2; kill -USR1 $$")
            << 128 + SIGUSR1 << QStringList { "rsync error: received SIGUSR1 (code 19)" };
        // A plain exit with status 24 keeps that status and adds no error.
        QTest::newRow("exit 24 stays 24") << QByteArray("exit 24") << 24 << QStringList();
    }
    void signalEndsAreNeverSuccessOrPartialTransfer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);
        mv::test::TempDir dir;
        RsyncProcessController controller;
        Events events;
        const RsyncOutcome outcome = runToEnd(
            controller, planFor(mv::test::executableScript(dir, "child", body)), dir.filePath("log"), events);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.findings.errors, errors);
        // The error must also be the log's final line.
        if (!errors.isEmpty())
            QCOMPARE(logLines(dir.filePath("log")).last(), errors.last());
    }

    void childEndingWhilePausedLeavesTheLastLogLine()
    {
        mv::test::TempDir dir;
        const QString script
            = mv::test::executableScript(dir, "child", "echo \"XFER $$\"; while :; do sleep 0.05; done");
        RsyncProcessController controller;
        Events events;
        auto task = controller.run(planFor(script), dir.filePath("log"), events.handler());
        MV_TRY_VERIFY(events.firstItem());
        QVERIFY(controller.pause());
        // Killed from outside: no resume, no cancel.
        QCOMPARE(::kill(events.firstItem()->toInt(), SIGKILL), 0);
        const RsyncOutcome outcome = QCoro::waitFor(std::move(task));
        // The child died from outside, so the run is not marked as cancelled even though it was
        // paused.
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.exitCode, 128 + SIGKILL);
        QCOMPARE(logLines(dir.filePath("log")).last(), "Process was still paused when it ended.");
    }

    void logIsCappedAtWholeLinesWhileEventsKeepFlowing()
    {
        mv::test::TempDir dir;
        // 50,000 lines of 51 bytes: 2,550,000 bytes, each one an event.
        const QString script = mv::test::executableScript(
            dir, "chatty", "yes 'XFER 0123456789012345678901234567890123456789abcde' | head -n 50000");
        RsyncProcessController controller;
        Events events;
        const RsyncOutcome outcome = runToEnd(controller, planFor(script), dir.filePath("log"), events);
        const QByteArray log = mv::test::TempDir::read(dir.filePath("log"));
        // 39,215 lines of 51 bytes take 1,999,965 bytes. One more line would reach 2,000,016,
        // which is over 2,000,000.
        QCOMPARE(log.size(), 39'215 * 51); // the most whole lines within 2,000,000 bytes
        // The log ends on a complete line, with no part of a line after it.
        QVERIFY(log.endsWith("abcde\n"));
        QVERIFY(outcome.logTruncated);
        // Capping stops only the log: each of the 50,000 lines still becomes an event.
        QCOMPARE(events.count(), 50'000);
    }

    void secretsAreMaskedInTheLogAndTheOutcome()
    {
        mv::test::TempDir dir;
        // The first line goes to stderr and so becomes the run's error. The last has no line
        // ending and arrives only when the output is flushed at the end.
        const QString script = mv::test::executableScript(dir, "leaky",
            "echo 'rsync: login failed, password=hunter2 refused' >&2; echo 'ssh-askpass s3cr3t'; "
            "printf 'no line ending token: abc'");
        RsyncProcessController controller;
        Events events;
        const RsyncOutcome outcome = runToEnd(controller, planFor(script), dir.filePath("log"), events);
        const QString log = QString::fromUtf8(mv::test::TempDir::read(dir.filePath("log")));
        // No secret value may appear anywhere in the log.
        QVERIFY(!log.contains("hunter2") && !log.contains("s3cr3t") && !log.contains("abc"));
        QVERIFY(log.contains("password=•••") && log.contains("ssh-askpass •••"));
        QVERIFY(
            log.endsWith("no line ending token=•••\n")); // the unfinished last line came through the flush
        // The error is masked in the same way as the log.
        QCOMPARE(outcome.findings.errors, QStringList { "rsync: login failed, password=••• refused" });
    }

    void executableThatCannotRunFailsBeforeOrAtLaunch()
    {
        mv::test::TempDir dir;
        RsyncProcessController controller;
        // A folder and a plain written file are both refused before launch with notExecutable, and
        // the log is never created.
        for (const QString& executable : { dir.mkdir("folder"), dir.write("plain", "#!/bin/sh\n") }) {
            const auto error
                = QCoro::waitFor(failure(&controller, planFor(executable), dir.filePath("never.log")));
            QVERIFY(error);
            QCOMPARE(error->kind(), mv::RsyncRunError::Case::notExecutable);
            QCOMPARE(error->description(), executable + " is not executable.");
            QVERIFY(!QFileInfo::exists(dir.filePath("never.log")));
        }

        // This file is executable, but its interpreter does not exist, so it passes the check and
        // only the launch fails, with ENOENT.
        const QString badInterpreter = dir.write("bad", "#!/nonexistent/shell\n");
        QFile::setPermissions(badInterpreter, QFile::ReadOwner | QFile::ExeOwner);
        const auto error
            = QCoro::waitFor(failure(&controller, planFor(badInterpreter), dir.filePath("empty.log")));
        QVERIFY(error);
        QCOMPARE(
            error->description(), "rsync could not start. " + QString::fromLocal8Bit(::strerror(ENOENT)));
        // Because the launch was attempted, the log was already created, and it stays empty.
        QVERIFY(QFileInfo::exists(dir.filePath("empty.log")));
        QCOMPARE(QFileInfo(dir.filePath("empty.log")).size(), 0);
        // After a failed launch there is no process to cancel.
        QVERIFY(!controller.cancel());
    }

    void cancelBeforeTheLaunchIsNotForgotten()
    {
        mv::test::TempDir dir;
        const QString script = mv::test::executableScript(dir, "child", "touch \"$1\"");
        RsyncProcessController controller;
        // Returns false because no child exists yet. The request still makes the next run end as
        // cancelled.
        QVERIFY(!controller.cancel()); // nothing to stop yet, but remembered
        Events events;
        const RsyncOutcome outcome
            = runToEnd(controller, planFor(script, { dir.filePath("ran") }), dir.filePath("log"), events);
        QVERIFY(outcome.cancelled);
        // -1 is the status of a run whose child never started, and the absent "ran" file confirms
        // the script never ran.
        QCOMPARE(outcome.exitCode, -1);
        QVERIFY(!QFileInfo::exists(dir.filePath("ran")));
        QCOMPARE(outcome.logPath, dir.filePath("log"));
    }

    // The lines rsync prints reach the log while the run goes on, not only at its end: the process that runs
    // it, killed without a chance to finish the log, leaves one that lists every file copied, in whole lines.
    void aKilledRunsLogListsWhatWasCopied()
    {
        mv::test::TempDir dir;
        QStringList names;
        for (int i = 1; i <= 12; ++i) {
            names << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            dir.write("source/" + names.last(), "copied");
        }
        // The real rsync copies every file, then the run holds until its process dies.
        const QString rsync = mv::test::executableScript(dir, "copy-then-hold",
            "/usr/bin/rsync \"$@\"; echo $$ >\"" + QFile::encodeName(dir.filePath("holding"))
                + "\"; exec sleep infinity");
        const QString log = dir.filePath("run.log");
        mv::test::StartedProcess started;
        QProcess& run = started.process;
        // The helper's output passes straight through to this test's output.
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same test program as the helper that runs the transfer, using the
        // --run-until-killed switch handled in main.
        run.start(QCoreApplication::applicationFilePath(),
            { runUntilKilled, dir.filePath("source"), dir.filePath("backup"), log, rsync });
        QVERIFY(run.waitForStarted());
        // The holding file appears only after the real rsync has copied everything.
        MV_TRY_VERIFY(!mv::test::TempDir::read(dir.filePath("holding")).isEmpty());
        QCOMPARE(QDir(dir.filePath("backup")).entryList(QDir::Files), names);
        const auto listsEveryName = [&] {
            const QStringList lines = logLines(log);
            return std::all_of(names.cbegin(), names.cend(),
                [&lines](const QString& name) { return lines.contains("XFER " + name); });
        };
        // Waits until the log lists every name while the helper still lives, which shows the lines
        // were written during the run.
        MV_TRY_VERIFY(listsEveryName());

        // SIGKILL gives the helper no chance to finish or close its log.
        QCOMPARE(::kill(pid_t(run.processId()), SIGKILL), 0);
        QVERIFY(run.waitForFinished(int(mv::test::integrationTimeout.count())));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        QVERIFY(listsEveryName());
        // Even after the kill, the log ends on a whole line.
        QVERIFY(mv::test::TempDir::read(log).endsWith('\n'));
        // Its child goes with it.
        MV_TRY_VERIFY(!isAlive(mv::test::TempDir::read(dir.filePath("holding")).trimmed().toLongLong()));
    }

    void logNeverFollowsALinkAtItsPath()
    {
        mv::test::TempDir dir;
        const QString victim = dir.write("victim", "keep me");
        // The log path starts as a symbolic link to another file.
        QVERIFY(QFile::link(victim, dir.filePath("log")));
        RsyncProcessController controller;
        Events events;
        runToEnd(controller, planFor(mv::test::executableScript(dir, "child", "echo hello")),
            dir.filePath("log"), events);
        // The run left the link's target untouched.
        QCOMPARE(mv::test::TempDir::read(victim), QByteArray("keep me"));
        // A regular file holding the child's output has replaced the link at the log path.
        QVERIFY(!QFileInfo(dir.filePath("log")).isSymLink());
        QCOMPARE(mv::test::TempDir::read(dir.filePath("log")), QByteArray("hello\n"));
    }
};

int main(int argc, char** argv)
{
    // The helper mode is checked before any application object is created, because
    // runTransferUntilKilled creates its own.
    if (argc == 6 && qstrcmp(argv[1], runUntilKilled) == 0)
        return runTransferUntilKilled(argc, argv);
    QCoreApplication app(argc, argv);
    tst_RsyncProcessController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RsyncProcessController.moc"

#include "model/ConfigurationStore.h"
#include "model/DemoData.h"
#include "support/BuiltPrograms.h"
#include "support/DemoCopying.h"
#include "support/IntegrationTimeout.h"
#include "support/StartedProcess.h"
#include "support/TempDir.h"
#include "support/ui/DesktopDriver.h"
#include "support/ui/Screenshots.h"
#include "support/ui/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace mv;
using namespace mv::test;

namespace {

const int patience = int(integrationTimeout.count());

// The tray menu's items, walked to with the arrow keys.
const QStringList quitItem { QStringLiteral("Up") }; // "Quit Marrowvale", the last

// The run's pace: the demo's 30 MB file alone takes a quarter of a minute, the large file half a minute more.
constexpr qint64 bandwidthLimitKBps = 2000;
constexpr qint64 largeFileBytes = 64LL * 1024 * 1024;

// What the history holds about the runs of `job` started since `since`, one result a row ("running" while
// one goes on).
QStringList resultsSince(const QString& support, const QString& job, qint64 since)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
        { "-readonly", QDir(support).filePath(QStringLiteral("history.sqlite")),
            QStringLiteral(
                "SELECT result FROM runs WHERE job_name = '%1' AND started_at >= %2 ORDER BY result")
                .arg(job)
                .arg(since) });
    if (!sqlite.waitForFinished(patience) || sqlite.exitCode() != 0)
        return {};
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The program's window holding a node named each of `names`, as a screen reader finds it: its nodes, or
// nothing while none shows.
std::optional<QList<Accessible>> windowHolding(const QStringList& names)
{
    for (const QList<Accessible>& window : programWindows()) {
        const auto holds = [&window](const QString& name) {
            return std::ranges::any_of(window, [&name](const Accessible& node) { return node.name == name; });
        };
        if (std::ranges::all_of(names, holds))
            return window;
    }
    return std::nullopt;
}

std::optional<QList<Accessible>> quitQuestion()
{
    return windowHolding({ QStringLiteral("Quit and Stop"), QStringLiteral("Keep Backing Up") });
}

// Presses the button named `name` in `window`.
bool pressIn(const QList<Accessible>& window, const QString& name)
{
    const auto button
        = std::ranges::find_if(window, [&name](const Accessible& node) { return node.name == name; });
    return button != window.end() && pressAccessible(*button);
}

// Saves into `support` the job "Letters", a mirror of `files`/source onto `files`/backup, with `backupFile`
// already in the backup and `sourceFile` (when given) in the source.
bool saveMirrorJob(const QString& support, const QString& files, const QString& backupFile,
    const std::optional<QString>& sourceFile = std::nullopt)
{
    const auto write = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("old") == 3;
    };
    if (!QDir().mkpath(files + "/source") || !QDir().mkpath(files + "/backup") || !write(backupFile)
        || (sourceFile && !write(*sourceFile)))
        return false;
    BackupJob letters = BackupJob::create(QDateTime::currentDateTimeUtc());
    letters.name = QStringLiteral("Letters");
    letters.mode = BackupMode::mirror;
    letters.source.path = files + "/source";
    BackupDestination disk = BackupDestination::create(QDateTime::currentDateTimeUtc());
    disk.name = QStringLiteral("Disk");
    disk.path = files + "/backup";
    letters.destinations = { disk };
    ConfigurationStore store(support);
    store.addJob(letters);
    return store.saveNow();
}

} // namespace

class tst_TrayRequests : public QObject {
    Q_OBJECT

private:
    TempDir m_home;
    StartedProcess m_openbox;
    StartedProcess m_trayer;

    // The program on `support` in the tray, read by screen readers, with no window open; with `runFirstJob`,
    // it runs its first job two seconds in, as "Run Now" runs it. False when it did not start or its icon did
    // not show.
    bool startProgram(QProcess& program, const QString& support, bool runFirstJob) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            environment.insert(variable, m_home.path());
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        // The run at launch is the demo's debugging hook; the configuration is the test's own.
        environment.insert("MARROWVALE_DEMO", "1");
        if (runFirstJob)
            environment.insert("MARROWVALE_DEBUG_RUN", "1");
        environment.insert("MARROWVALE_REDUCE_MOTION", "1");
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(builtProgram("marrowvale"));
        return program.waitForStarted(patience)
            && QTest::qWaitFor([] { return iconGeometry().isValid(); }, patience);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_openbox.process.start(QStringLiteral("openbox"), { "--sm-disable" });
        QVERIFY(m_openbox.process.waitForStarted(patience));
        m_trayer.process.start(QStringLiteral("trayer"),
            { "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                "--SetDockType", "true" });
        QVERIFY(m_trayer.process.waitForStarted(patience));
        MV_TRY_VERIFY(xdotool({ "search", "--classname", "trayer" }).status == 0);
        QVERIFY(accessibilityBus().isConnected());
    }

    void quitAsksEachTimeBackupsRun_data()
    {
        QTest::addColumn<bool>("runsEndWhileAsked");
        // Kept going, the runs are still on at the next Quit, which asks again; stopped, they end with it.
        QTest::newRow("kept, then stopped") << false;
        // Kept going, the runs end on their own: the next Quit has nothing to ask about.
        QTest::newRow("kept, the runs end, then quit") << true;
    }

    // Quit chosen from the tray menu while the demo's Documents backs up asks whether to stop the run, and
    // "Keep Backing Up" leaves everything as it was, Quit included: the next Quit asks again while runs go
    // on, and ends the program at once when they have ended.
    void quitAsksEachTimeBackupsRun()
    {
        QFETCH(bool, runsEndWhileAsked);
        const QString support = m_home.mkdir(QStringLiteral("support-%1").arg(runsEndWhileAsked));
        const QString job = QStringLiteral("Documents");
        {
            ConfigurationStore store(support);
            AppConfiguration config = store.config();
            config.jobs = DemoData::makeJobs(support, QDateTime::currentDateTimeUtc());
            QCOMPARE(config.jobs.first().name, job);
            config.jobs.first().options.bandwidthLimitKBps = bandwidthLimitKBps;
            if (!runsEndWhileAsked) {
                QFile large(QDir(config.jobs.first().source.path).filePath(QStringLiteral("large.bin")));
                QVERIFY(large.open(QIODevice::WriteOnly));
                QVERIFY(large.write(QByteArray(largeFileBytes, 'x')) == largeFileBytes);
            }
            store.setConfig(config);
            QVERIFY(store.saveNow());
        }
        const qsizetype destinations = 2;

        StartedProcess started;
        QProcess& program = started.process;
        const qint64 launchedAt = QDateTime::currentSecsSinceEpoch();
        QVERIFY(startProgram(program, support, true));
        MV_TRY_VERIFY(copyingIntoDemoBackups(support));

        QVERIFY(chooseFromTrayMenu(quitItem));
        std::optional<QList<Accessible>> question;
        QVERIFY2(QTest::qWaitFor([&] { return (question = quitQuestion()).has_value(); }, patience),
            "Quit asked nothing while a backup ran");
        if (runsEndWhileAsked)
            MV_TRY_COMPARE(resultsSince(support, job, launchedAt), QStringList(destinations, "success"));
        QVERIFY(pressIn(*question, QStringLiteral("Keep Backing Up")));
        QVERIFY(QTest::qWaitFor([] { return !quitQuestion(); }, patience));
        QCOMPARE(program.state(), QProcess::Running);

        QVERIFY(chooseFromTrayMenu(quitItem));
        if (!runsEndWhileAsked) {
            QVERIFY2(QTest::qWaitFor([&] { return (question = quitQuestion()).has_value(); }, patience),
                "the second Quit asked nothing while the backup still ran");
            QVERIFY(copyingIntoDemoBackups(support, QStringLiteral("large.bin")));
            QVERIFY(pressIn(*question, QStringLiteral("Quit and Stop")));
        }
        QVERIFY2(program.waitForFinished(patience), "Quit did not end the program");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString ending = runsEndWhileAsked ? QStringLiteral("success") : QStringLiteral("cancelled");
        QCOMPARE(resultsSince(support, job, launchedAt), QStringList(destinations, ending));
    }

    void mirrorRunWaitsOnScreenForItsConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("confirmed") << "Delete and Run";
        QTest::newRow("cancelled") << "Cancel";
    }

    // A mirror run that would delete files, asked for while no window of the program is open, shows its
    // confirmation at once in the panel it opens, rather than nowhere or as a skipped run; it runs only when
    // confirmed.
    void mirrorRunWaitsOnScreenForItsConfirmation()
    {
        QFETCH(QString, answer);
        const QString support = m_home.mkdir(
            "support-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString files = m_home.mkdir("files-" + QFileInfo(support).fileName());
        const QString job = QStringLiteral("Letters");
        const QString stray = QDir(files).filePath(QStringLiteral("backup/stray.txt"));
        QVERIFY(saveMirrorJob(support, files, stray, files + "/source/a.txt"));
        StartedProcess started;
        QProcess& program = started.process;
        const qint64 launchedAt = QDateTime::currentSecsSinceEpoch();
        // The job's own run, as "Run Now" starts it, at launch.
        QVERIFY(startProgram(program, support, true));

        std::optional<QList<Accessible>> sheet;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return (sheet = windowHolding({ QStringLiteral("Mirror will delete files"),
                                     QStringLiteral("Delete and Run"), QStringLiteral("Cancel") }))
                             .has_value();
                     },
                     patience),
            "the confirmation never showed");
        // On the panel, which opened for it.
        QVERIFY(
            std::ranges::any_of(visibleWindows(), [](const QRect& window) { return window.width() == 452; }));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFolder() + "/tray-requests-"
            + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',') + ".png"));
        QVERIFY(pressIn(*sheet, answer));
        QVERIFY(
            QTest::qWaitFor([] { return !windowHolding({ QStringLiteral("Delete and Run") }); }, patience));
        // Confirmed, the run is the one row; cancelled, nothing runs and nothing is recorded, also once the
        // program has ended.
        const bool confirmed = answer == QStringLiteral("Delete and Run");
        if (confirmed)
            MV_TRY_COMPARE(resultsSince(support, job, launchedAt), QStringList { QStringLiteral("success") });
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(patience));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(resultsSince(support, job, launchedAt),
            confirmed ? QStringList { QStringLiteral("success") } : QStringList());
        QCOMPARE(QFileInfo::exists(stray), !confirmed);
    }

    // A run asked for while no window of the program is open, and refused (a mirror of an empty source),
    // shows why at once in the panel it opens, rather than waiting unseen for a window; nothing runs.
    void refusedRunShowsOnScreen()
    {
        const QString support = m_home.mkdir("support-refused");
        const QString files = m_home.mkdir("files-refused");
        const QString kept = QDir(files).filePath(QStringLiteral("backup/kept.txt"));
        QVERIFY(saveMirrorJob(support, files, kept));
        StartedProcess started;
        QProcess& program = started.process;
        const qint64 launchedAt = QDateTime::currentSecsSinceEpoch();
        QVERIFY(startProgram(program, support, true));

        std::optional<QList<Accessible>> alert;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    return (alert = windowHolding({ QStringLiteral("Mirror stopped: nothing would be copied"),
                                QStringLiteral("OK") }))
                        .has_value();
                },
                patience),
            "the refusal never showed");
        QVERIFY(
            std::ranges::any_of(visibleWindows(), [](const QRect& window) { return window.width() == 452; }));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            screenshotFolder() + "/tray-requests-refused.png"));
        QVERIFY(pressIn(*alert, QStringLiteral("OK")));
        QVERIFY(QTest::qWaitFor(
            [] { return !windowHolding({ QStringLiteral("Mirror stopped: nothing would be copied") }); },
            patience));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(patience));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(resultsSince(support, QStringLiteral("Letters"), launchedAt), QStringList());
        QVERIFY(QFileInfo::exists(kept));
    }
};

int main(int argc, char** argv)
{
    XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "tst_TrayRequests: Xvfb could not be started\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    tst_TrayRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayRequests.moc"

#include "model/ConfigurationStore.h"
#include "model/DemoData.h"
#include "model/HistoryRepository.h"
#include "support/BuiltPrograms.h"
#include "support/DemoCopying.h"
#include "support/IntegrationTimeout.h"
#include "support/StartedProcess.h"
#include "support/TempDir.h"
#include "support/ui/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace mv;

namespace {

constexpr int historyRows = 1'000'000;
constexpr int historyDays = 730;
constexpr qint64 largeFileBytes = 64LL * 1024 * 1024;
constexpr qint64 bandwidthLimitKBps = 2000; // the large file takes half a minute: the run is on at the end

// SQL through the sqlite3 shell, as a person inspecting the file would run it.
QString sqliteShell(const QString& path, const QString& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), { path, sql });
    if (!shell.waitForFinished(int(test::integrationTimeout.count()) * 10) || shell.exitCode() != 0)
        qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_QuitDuringBackgroundWork : public QObject {
    Q_OBJECT

private:
    test::TempDir m_fixtures;
    QString m_history; // two years of runs, closed cleanly, copied by each case
    QDateTime m_now = QDateTime::currentDateTimeUtc();

private Q_SLOTS:
    void initTestCase()
    {
        m_history = m_fixtures.filePath(QStringLiteral("history.sqlite"));
        {
            HistoryRepository made(m_history);
        }
        const qint64 last = m_now.toSecsSinceEpoch();
        const double step = historyDays * 86'400.0 / historyRows;
        sqliteShell(m_history,
            QStringLiteral(
                "PRAGMA cache_size=-262144; BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                "FROM n WHERE i < %1) INSERT INTO runs (id, job_id, job_name, source_path, destination_id, "
                "destination_name, destination_path, mode, trigger, started_at, ended_at, result, "
                "bytes_transferred, files_copied, log_path) SELECT printf('%08X-0000-4000-8000-%012X', i, "
                "i), "
                "'00000001-0000-4000-8000-000000000000', 'Archive ' || (i % 12), '/home/ana/Archive', "
                "'00000002-0000-4000-8000-000000000000', 'Old disk', '/media/ana/Old disk/Archive', "
                "'incremental', 'schedule', %2 + i * %3, %2 + i * %3 + 60, CASE WHEN i % 10 = 0 THEN "
                "'failed' ELSE 'success' END, i * 1000, i % 2000, '/home/ana/Logs/run-' || i || '.log' "
                "FROM n; COMMIT;")
                .arg(historyRows - 1)
                .arg(double(last - qint64(historyDays) * 86'400), 0, 'f', 3)
                .arg(step, 0, 'f', 6));
        QCOMPARE(sqliteShell(m_history, QStringLiteral("SELECT count(*) FROM runs")),
            QString::number(historyRows));
    }

    void quitsCleanly_data()
    {
        QTest::addColumn<bool>("whileDeleting");
        // The history's check runs from the launch for seconds: the run starts while it does.
        QTest::newRow("while the history is checked") << false;
        // Then the rows older than 90 days go, and each deletion reloads the open Activity list.
        QTest::newRow("while old runs are deleted") << true;
    }

    // Logging out while the program works in the background: with a long history being checked, then
    // pruned, the dashboard on Activity reloading its list on workers, and a backup running. The program
    // ends through its quit path, without a fault on any thread, with its history whole and the run
    // recorded as stopped. How soon it ended is printed.
    void quitsCleanly()
    {
        QFETCH(bool, whileDeleting);
        test::TempDir home;
        const QString support = home.mkdir(QStringLiteral("support"));
        QString jobName;
        {
            ConfigurationStore store(support);
            AppConfiguration config = store.config();
            config.jobs = DemoData::makeJobs(support, m_now);
            config.settings.bandwidthLimitKBps = bandwidthLimitKBps;
            config.jobs.first().options.bandwidthLimitKBps = bandwidthLimitKBps;
            config.settings.historyRetentionDays = 90;
            jobName = config.jobs.first().name;
            QFile large(QDir(config.jobs.first().source.path).filePath(QStringLiteral("large.bin")));
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.write(QByteArray(largeFileBytes, 'x')) == largeFileBytes);
            large.close();
            store.setConfig(config);
            QVERIFY(store.saveNow());
        }
        const QString history = QDir(support).filePath(QStringLiteral("history.sqlite"));
        QVERIFY(QFile::copy(m_history, history));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            environment.insert(variable, home.path());
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        environment.insert("MARROWVALE_DEMO", "1");
        environment.insert("MARROWVALE_DEBUG_RUN", "1");
        environment.insert("MARROWVALE_DEBUG_DASHBOARD", "1");
        environment.insert("MARROWVALE_DEBUG_SECTION", "activity");
        environment.insert("MARROWVALE_REDUCE_MOTION", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        const QString errors = home.filePath(QStringLiteral("stderr.txt"));
        test::StartedProcess started;
        QProcess& program = started.process;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(errors);
        const qint64 launchedAt = QDateTime::currentSecsSinceEpoch();
        program.start(test::builtProgram("marrowvale"));
        QVERIFY(program.waitForStarted());

        MV_TRY_VERIFY(test::copyingIntoDemoBackups(support, QStringLiteral("large.bin")));
        // The deletion writes its batches through the file's log, which holds no more than the run's rows
        // before it starts.
        if (whileDeleting)
            MV_TRY_VERIFY(QFile(history + QStringLiteral("-wal")).size() > 1024 * 1024);
        QVERIFY2(test::copyingIntoDemoBackups(support, QStringLiteral("large.bin")),
            "the run ended before the quit");

        QElapsedTimer sinceRequest;
        sinceRequest.start();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY2(program.waitForFinished(int(test::integrationTimeout.count())),
            "the program did not end after SIGTERM");
        std::printf("SIGTERM to end %s: %lld ms\n", QTest::currentDataTag(), sinceRequest.elapsed());
        const QString logged = QString::fromUtf8(test::TempDir::read(errors));
        QVERIFY2(!logged.contains(QStringLiteral("Sanitizer"))
                && !logged.contains(QStringLiteral("runtime error")),
            qPrintable(logged));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QCOMPARE(sqliteShell(history, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(
            sqliteShell(history,
                QStringLiteral("SELECT DISTINCT result FROM runs WHERE job_name = '%1' AND started_at >= %2")
                    .arg(jobName)
                    .arg(launchedAt)),
            QStringLiteral("cancelled"));
    }
};

int main(int argc, char** argv)
{
    test::XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "tst_QuitDuringBackgroundWork: Xvfb could not be started\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    test::StartedProcess openbox;
    openbox.process.start(QStringLiteral("openbox"), { "--sm-disable" });
    if (!openbox.process.waitForStarted()) {
        std::fprintf(stderr, "tst_QuitDuringBackgroundWork: openbox could not be started\n");
        return 1;
    }
    tst_QuitDuringBackgroundWork test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_QuitDuringBackgroundWork.moc"

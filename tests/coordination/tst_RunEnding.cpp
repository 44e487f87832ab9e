#include "coordination/RunEnding.h"
#include "engine/rsync/LineSplitter.h"
#include "engine/rsync/RsyncOutcome.h"
#include "engine/rsync/RsyncOutputParser.h"
#include "engine/transfer/RsyncTransfer.h"

#include <QtTest>

using namespace mv;

namespace {

// The outcome of a run whose standard error was the recorded fixture, read as the controller reads it.
RsyncOutcome outcomeOf(const QString& fixture, int exitCode)
{
    QFile file(qEnvironmentVariable("MV_SOURCE_DIR") + "/tests/engine/fixtures/" + fixture);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(fixture));
    LineSplitter splitter;
    RsyncOutputParser parser;
    for (const QString& line : splitter.append(file.readAll()))
        parser.consume(line);
    RsyncOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.findings = parser.findings();
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(TransferOutcome)

class tst_RunEnding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A lost connection is summed up by ssh's reason, which rsync's own broken pipe only follows from.
    void errorTextPrefersSshsReasonForALostConnection_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("summary");
        QTest::newRow("server stopped answering")
            << "rsync-ssh-timeout.err" << 10 << "Timeout, server 127.0.0.1 not responding.";
        QTest::newRow("server closed the connection")
            << "rsync-ssh-closed.err" << 12 << "Connection closed by 127.0.0.1 port 2222";
        QTest::newRow("connection refused")
            << "rsync-ssh-refused.err" << 255 << "ssh: connect to host 127.0.0.1 port 1: Connection refused";
        QTest::newRow("not about the connection")
            << "rsync-mkdir-failed.err" << 11
            << "Marrowvale could not write the folder “/tmp/fx/nothere/deeper/x”: no such file or directory. "
               "The log has the details.";
    }
    void errorTextPrefersSshsReasonForALostConnection()
    {
        QFETCH(QString, fixture);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        const RsyncOutcome outcome = outcomeOf(fixture, exitCode);
        QCOMPARE(
            RsyncTransfer::failureOf(outcome, RsyncVerdict::of(outcome, RsyncVerdict::Purpose::backup)).text,
            summary);
    }

    // A summary sends the reader to the log only where the log names what it speaks of (it keeps those lines
    // past its cap, within a reserve), and counts every item, not only the first 20 the outcome keeps.
    void summaryLeadsToTheLogOnlyWhereItNamesThem_data()
    {
        QTest::addColumn<bool>("logLostEssentials");
        QTest::addColumn<QString>("specials");
        QTest::addColumn<QString>("conflicts");
        const QString folder = "The backup holds a folder at d0 where the source now has a file. Incremental "
                               "backups never delete, so it is copied once that folder is removed from the "
                               "backup, or by a mirror run.";
        QTest::newRow("the log holds every name")
            << false
            << "3 items were not copied: sockets, pipes and devices cannot be backed up. The log names them."
            << folder + " The log names 24 more.";
        QTest::newRow("the log ran out of room")
            << true << "3 items were not copied: sockets, pipes and devices cannot be backed up."
            << folder + " There are 24 more.";
    }
    void summaryLeadsToTheLogOnlyWhereItNamesThem()
    {
        QFETCH(bool, logLostEssentials);
        QFETCH(QString, specials);
        QFETCH(QString, conflicts);
        RsyncOutputParser parser;
        parser.consume("skipping non-regular file \"pipe\"");
        parser.consume("skipping non-regular file \"socket\"");
        parser.consume("skipping non-regular file \"fifo\"");
        for (int i = 0; i < 25; ++i)
            parser.consume(QStringLiteral("could not make way for new regular file: d%1").arg(i));
        RsyncOutcome outcome;
        outcome.findings = parser.findings();
        outcome.logLostEssentials = logLostEssentials;
        QCOMPARE(RsyncTransfer::outcomeOf(outcome).warnings, QStringList { specials });
        outcome.exitCode = 23;
        QCOMPARE(
            RsyncTransfer::failureOf(outcome, RsyncVerdict::of(outcome, RsyncVerdict::Purpose::backup)).text,
            conflicts);
    }

    // A success with several warnings leads with the first and sends the reader to the log for the rest only
    // where the log holds them: lines past its reserve are dropped. "N more" counts only items the log names:
    // a log that could not be written is a note about the whole run, told after them.
    void severalWarningsLeadToTheLogOnlyWhereItHoldsThem_data()
    {
        QTest::addColumn<TransferOutcome>("outcome");
        QTest::addColumn<QString>("summary");
        TransferOutcome several;
        several.warnings = { "a.txt changed", "b.txt changed", "c.txt was skipped" };
        QTest::newRow("the log holds them") << several << "a.txt changed … and 2 more; see the log.";
        several.logLostEssentials = true;
        QTest::newRow("the log ran out of room") << several << "a.txt changed … and 2 more.";
        RsyncOutcome vanished;
        vanished.exitCode = 24;
        vanished.logUnwritten = "The run's log could not be written: No space left on device.";
        QTest::newRow("rsync, the log unwritten")
            << RsyncTransfer::outcomeOf(vanished)
            << "Some source files changed while copying. They will be picked up next time. The run's log "
               "could not be written: No space left on device.";
    }
    void severalWarningsLeadToTheLogOnlyWhereItHoldsThem()
    {
        QFETCH(TransferOutcome, outcome);
        QFETCH(QString, summary);
        const RunEnding ending = RunEnding::success(
            outcome, RunEnding::Words(), BackupRunRecord(), QDateTime::currentDateTimeUtc());
        QCOMPARE(ending.record.errorSummary, std::optional(summary));
    }

    void brokenPipeWithoutSshKeepsRsyncsLine()
    {
        RsyncOutcome outcome;
        outcome.findings.errors
            = { "rsync: [sender] write error: Broken pipe (32)\r", "rsync error: code 10" };
        QCOMPARE(
            RsyncTransfer::failureOf(outcome, RsyncVerdict::of(outcome, RsyncVerdict::Purpose::backup)).text,
            "rsync: [sender] write error: Broken pipe (32)");
    }
};

QTEST_GUILESS_MAIN(tst_RunEnding)
#include "tst_RunEnding.moc"

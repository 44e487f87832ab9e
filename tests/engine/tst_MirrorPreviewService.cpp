#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/MirrorPreviewService.h"
#include "model/AppPaths.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "platform/Subprocess.h"
#include "support/ExecutableScript.h"
#include "support/FailureText.h"
#include "support/IntegrationTimeout.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <csignal>

using namespace mv;

Q_DECLARE_METATYPE(mv::FailureCause)

namespace {

const QDateTime now(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

// A source and a mirror destination that already holds everything the source has.
struct MirrorSetup {
    test::TempSupportDir support;
    test::TempDir dir;
    QString source = dir.mkdir(QStringLiteral("source"));
    QString target = dir.mkdir(QStringLiteral("mirror"));
    // Real rsync behind a script that first notes the arguments it was given, one per line.
    QString rsync = test::executableScript(
        dir, QStringLiteral("rsync"), "printf '%s\\n' \"$@\" > \"$0.args\"\nexec /usr/bin/rsync \"$@\"");

    MirrorSetup()
    {
        for (const QString& name :
            { QStringLiteral("a.txt"), QStringLiteral("docs/b.txt"), QStringLiteral("docs/c.txt") }) {
            dir.write(QStringLiteral("source/") + name, name.toUtf8());
            dir.write(QStringLiteral("mirror/") + name, name.toUtf8());
        }
    }

    RunPlan plan(std::optional<qint64> bandwidthLimitKBps = std::nullopt) const
    {
        BackupJob job = BackupJob::create(now);
        job.mode = BackupMode::mirror;
        job.source.path = source;
        job.options.bandwidthLimitKBps = bandwidthLimitKBps;
        BackupDestination destination = BackupDestination::create(now);
        destination.path = target;
        AppSettings settings;
        settings.rsyncPath = rsync;
        return PlanBuilder::build(job, destination, settings, now);
    }

    QStringList argumentsReceived() const
    {
        return QString::fromUtf8(test::TempDir::read(rsync + QStringLiteral(".args")))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList previewLogs() const
    {
        return QDir(AppPaths::logsDirectory())
            .entryList({ QStringLiteral("mirror-preview-*.log") }, QDir::Files);
    }

    // rsync's temporary files for `name` anywhere below the target: ".name.XXXXXX" beside the file, or
    // "name.XXXXXX" in a temporary folder.
    QStringList temporaryFilesOf(const QString& name) const
    {
        const QRegularExpression temporary(
            QStringLiteral("\\A\\.?%1\\.[A-Za-z0-9]{6}\\z").arg(QRegularExpression::escape(name)));
        QStringList files;
        QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (temporary.match(it.fileName()).hasMatch())
                files.append(path);
        }
        return files;
    }

    QStringList targetFiles() const
    {
        QStringList files;
        QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }
};

std::expected<MirrorPreview, PreflightFailure> preview(const RunPlan& plan)
{
    return QCoro::waitFor(MirrorPreviewService::preview(plan));
}

// What rsync itself reports as deletions for the same arguments, in its order.
QStringList deletionsReportedByRsync(const QStringList& arguments, const QString& folder)
{
    QProcess rsync;
    rsync.setWorkingDirectory(folder);
    rsync.start(QStringLiteral("/usr/bin/rsync"), arguments);
    if (!rsync.waitForFinished(60000))
        qFatal("rsync did not finish");
    QStringList deletions;
    for (const QString& line : QString::fromUtf8(rsync.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("deleting ")))
            deletions.append(line.mid(9));
    }
    return deletions;
}

} // namespace

class tst_MirrorPreviewService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsTheFirst200AndCountsAll();
    void nothingToDelete();
    void temporaryFileOfAKilledRunIsNoExtraFile();
    void theProgramsOwnItemsAreNeverDeleted_data();
    void theProgramsOwnItemsAreNeverDeleted();
    void failureKeepsTheLog_data();
    void failureKeepsTheLog();
    void failureMessageEndsItsSentence();
    void thePreviewListsOnlyTheFolderTheRunChecks_data();
    void thePreviewListsOnlyTheFolderTheRunChecks();
};

void tst_MirrorPreviewService::listsTheFirst200AndCountsAll()
{
    MirrorSetup setup;
    for (int i = 0; i < 250; ++i)
        setup.dir.write(
            QStringLiteral("mirror/old-%1.txt").arg(i, 3, 10, QLatin1Char('0')), "gone from the source");
    const QStringList filesBefore = setup.targetFiles();
    const RunPlan plan = setup.plan();

    const auto result = preview(plan);
    QVERIFY2(result, result ? "" : qPrintable(test::describe(result.error())));

    // A dry run writes nothing: it goes without rsync's temporary folder.
    // It runs in the destination folder the plan found, its target ".".
    QStringList expected = plan.arguments;
    QVERIFY(expected.removeOne(QStringLiteral("--temp-dir=") + PartialFolder::ownFolder(plan)));
    expected.last() = QStringLiteral(".");
    expected.insert(expected.size() - 2, QStringLiteral("--itemize-changes"));
    expected.insert(expected.size() - 3, QStringLiteral("--dry-run"));
    const QStringList received = setup.argumentsReceived();
    QCOMPARE(received, expected);
    QCOMPARE(received.mid(received.size() - 4),
        (QStringList { QStringLiteral("--dry-run"), QStringLiteral("--itemize-changes"), setup.source + u'/',
            QStringLiteral(".") }));

    QCOMPARE(result->totalDeletions, 250);
    const QStringList reported = deletionsReportedByRsync(received, setup.target);
    QCOMPARE(reported.size(), 250);
    QCOMPARE(result->deletions, reported.mid(0, 200));
    QVERIFY(result->deletions.contains(QStringLiteral("old-249.txt")));
    QCOMPARE(setup.targetFiles(), filesBefore);
    QCOMPARE(setup.previewLogs(), QStringList());

    // What a confirmation covers is every path, listed or not: one more found later is not among them.
    QCOMPARE(result->every.size(), 250);
    setup.dir.write(QStringLiteral("mirror/zz-new.txt"), "written since");
    const auto again = preview(plan);
    QVERIFY2(again, again ? "" : qPrintable(test::describe(again.error())));
    QVERIFY(!result->every.covers(again->every));
    QVERIFY(again->every.covers(result->every));
}

void tst_MirrorPreviewService::nothingToDelete()
{
    MirrorSetup setup;
    const auto result = preview(setup.plan());
    QVERIFY2(result, result ? "" : qPrintable(test::describe(result.error())));
    QCOMPARE(*result, MirrorPreview {});
    QCOMPARE(setup.previewLogs(), QStringList());
}

// rsync killed in the middle of a file with everything it started (a logout, an out-of-memory kill)
// leaves its temporary file behind: it must sit where the next preview does not count it for deletion.
void tst_MirrorPreviewService::temporaryFileOfAKilledRunIsNoExtraFile()
{
    MirrorSetup setup;
    setup.dir.write(QStringLiteral("source/big.bin"), QByteArray(8'000'000, 'b'));
    const RunPlan slow = setup.plan(500);
    PartialFolder::prepare(slow); // as the transfer does
    auto started = Subprocess::start(SubprocessSpec { .executable = slow.executable,
        .arguments = slow.arguments,
        .environment = slow.environment,
        .output = SubprocessOutput::discarded,
        .niceness = 0,
        .onStdout = {},
        .onStderr = {} });
    QVERIFY(started);
    Subprocess& rsync = **started;
    const auto temporaryWritten = [&] {
        const QStringList files = setup.temporaryFilesOf(QStringLiteral("big.bin"));
        return files.size() == 1 && QFileInfo(files[0]).size() > 0;
    };
    MV_TRY_VERIFY(temporaryWritten());
    QVERIFY(rsync.signal(SIGKILL));
    QCOMPARE(rsync.wait(), 128 + SIGKILL);

    const QStringList left = setup.temporaryFilesOf(QStringLiteral("big.bin"));
    QCOMPARE(left.size(), 1);
    QCOMPARE(QFileInfo(left[0]).path(), setup.target + u'/' + PartialFolder::ownFolder(slow));
    const auto result = preview(setup.plan());
    QVERIFY2(result, result ? "" : qPrintable(test::describe(result.error())));
    QCOMPARE(*result, MirrorPreview {});
}

void tst_MirrorPreviewService::theProgramsOwnItemsAreNeverDeleted_data()
{
    QTest::addColumn<QString>("name"); // below the mirror
    QTest::addColumn<bool>("link"); // a link to a folder of someone else's, else a file
    QTest::newRow("a link at the partial folder's name") << ".rsync-partial" << true;
    QTest::newRow("a file at the partial folder's name") << ".rsync-partial" << false;
    QTest::newRow("a link at the partial folder's name deeper down") << "docs/.rsync-partial" << true;
    QTest::newRow("the owner of versions") << ".marrowVale-owner" << false;
    QTest::newRow("the record of finished versions") << ".marrowVale-finished" << false;
    QTest::newRow("the mark of recorded versions") << ".marrowVale-recorded" << false;
}

// Whatever stands at the program's own names in a mirror (planted by anyone who may write there) is neither
// offered for deletion nor deleted, and nothing is deleted through it; what the source lost still is.
void tst_MirrorPreviewService::theProgramsOwnItemsAreNeverDeleted()
{
    QFETCH(QString, name);
    QFETCH(bool, link);
    MirrorSetup setup;
    const QString theirs = setup.dir.write(QStringLiteral("theirs/Documents/letter.txt"), "someone's letter");
    const QString own = setup.target + u'/' + name;
    if (link)
        QVERIFY(QFile::link(QFileInfo(theirs).path(), own));
    else
        setup.dir.write(QStringLiteral("mirror/") + name, "the program's");
    setup.dir.write(QStringLiteral("mirror/gone.txt"), "no longer in the source");

    const RunPlan plan = setup.plan();
    const auto result = preview(plan);
    QVERIFY2(result, result ? "" : qPrintable(test::describe(result.error())));
    QCOMPARE(result->deletions, QStringList { "gone.txt" });
    QCOMPARE(result->totalDeletions, 1);

    // The run's own deletions, without its temporary folder, which the transfer makes.
    QStringList arguments = plan.arguments;
    arguments.removeIf([](const QString& argument) { return argument.startsWith(u"--temp-dir="); });
    QCOMPARE(QProcess::execute(plan.executable, arguments), 0);
    QVERIFY(!QFileInfo::exists(setup.target + QStringLiteral("/gone.txt")));
    QCOMPARE(QFileInfo(own).isSymLink(), link);
    QVERIFY(QFileInfo(own).exists());
    QCOMPARE(test::TempDir::read(theirs), QByteArray("someone's letter"));
}

void tst_MirrorPreviewService::failureKeepsTheLog_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("recovery");
    QTest::addColumn<bool>("keepsLog");
    QTest::addColumn<FailureCause>("cause"); // the kind its notice tells
    const QString afterRun = QStringLiteral("Nothing was deleted. Check the destination and try again.");
    QTest::newRow("rsync reports an error")
        << "sourceGone"
        << "Marrowvale could not read the folder \u201C%1\u201D: no such file or directory. The log has the "
           "details."
        << afterRun << true << FailureCause::missing;
    QTest::newRow("rsync exits without an error line")
        << "silentExit"
        << "A protocol error stopped the transfer (rsync code 12)." << afterRun << true
        << FailureCause::unknown;
    // A preview stands before deletions: files that vanished while it read the source fail it too.
    QTest::newRow("files vanished") << "vanished"
                                    << "Some source files changed while copying." << afterRun << true
                                    << FailureCause::unknown;
    QTest::newRow("rsync cannot start") << "notExecutable"
                                        << "%2 is not executable."
                                        << "Nothing was deleted." << false << FailureCause::unknown;
}

void tst_MirrorPreviewService::failureKeepsTheLog()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(QString, recovery);
    QFETCH(bool, keepsLog);
    MirrorSetup setup;
    RunPlan plan = setup.plan();
    if (situation == u"sourceGone")
        QVERIFY(QDir(setup.source).removeRecursively());
    if (situation == u"silentExit")
        plan.executable = test::executableScript(setup.dir, QStringLiteral("quiet-rsync"), "exit 12");
    if (situation == u"vanished")
        plan.executable = test::executableScript(
            setup.dir, QStringLiteral("vanishing-rsync"), "/usr/bin/rsync \"$@\"; exit 24");
    if (situation == u"notExecutable")
        plan.executable = setup.dir.write(QStringLiteral("plain-file"), "not a program");

    const auto result = preview(plan);
    QVERIFY(!result);
    QCOMPARE(test::describe(result.error()),
        test::describe(PreflightFailure(QStringLiteral("Mirror preview failed"),
            message.replace(QStringLiteral("%1"), setup.source)
                .replace(QStringLiteral("%2"), plan.executable),
            recovery, false, QStringLiteral("exclamationmark.triangle.fill"))));
    QTEST(result.error().cause, "cause");
    QCOMPARE(setup.previewLogs().size(), keepsLog ? 1 : 0);
    // The failure leads to the log it kept, which holds rsync's own report.
    QCOMPARE(result.error().logPath.has_value(), keepsLog);
    if (keepsLog)
        QCOMPARE(QFileInfo(*result.error().logPath).fileName(), setup.previewLogs().first());
    QCOMPARE(setup.targetFiles().size(), 3);
}

// rsync's own line ends without a full stop: the message gets one, so that the recovery after it reads as a
// sentence of its own.
void tst_MirrorPreviewService::failureMessageEndsItsSentence()
{
    MirrorSetup setup;
    RunPlan plan = setup.plan();
    plan.executable = test::executableScript(setup.dir, QStringLiteral("refusing-rsync"),
        "echo 'rsync error: errors selecting input/output files, dirs (code 3) at main.c(799) "
        "[Receiver=3.5.0]' "
        ">&2\nexit 3");

    const auto result = preview(plan);
    QVERIFY(!result);
    const QString said = result.error().combined();
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^rsync error: .*\]\. Nothing was deleted\. Check the )"
                                               R"(destination and try again\.$)"))
                 .match(said)
                 .hasMatch(),
        qPrintable(said));
    QCOMPARE(setup.targetFiles().size(), 3);
}

// Another folder of hers (a team folder holding files the mirror's source lacks) is renamed to the mirror's
// name, and the mirror aside: as the dry run starts, it lists what the run would delete in the mirror the
// plan found, where the run also deletes; before the preview opens the folder, the preview stops with words.
// Neither ever lists the other folder's files for deletion.
void tst_MirrorPreviewService::thePreviewListsOnlyTheFolderTheRunChecks_data()
{
    QTest::addColumn<bool>("asRsyncStarts");
    QTest::newRow("as rsync starts") << true;
    QTest::newRow("before the preview") << false;
}

void tst_MirrorPreviewService::thePreviewListsOnlyTheFolderTheRunChecks()
{
    QFETCH(bool, asRsyncStarts);
    MirrorSetup setup;
    const QString team = setup.dir.write(QStringLiteral("team/keep-me.txt"), "the team's");
    setup.dir.write(QStringLiteral("team/sub/deep.txt"), "the team's too");
    const QByteArray swap = "mv '" + QFile::encodeName(setup.target) + "' '" + QFile::encodeName(setup.target)
        + ".aside' && mv '" + QFile::encodeName(QFileInfo(team).path()) + "' '"
        + QFile::encodeName(setup.target) + "'";
    if (asRsyncStarts)
        setup.rsync = test::executableScript(
            setup.dir, QStringLiteral("swapping-rsync"), swap + " && exec /usr/bin/rsync \"$@\"");
    const RunPlan plan = setup.plan();
    if (!asRsyncStarts)
        QCOMPARE(
            QProcess::execute(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QString::fromUtf8(swap) }),
            0);

    const auto result = preview(plan);

    if (asRsyncStarts) {
        QVERIFY2(result, result ? "" : qPrintable(test::describe(result.error())));
        QCOMPARE(*result, MirrorPreview {});
    } else {
        QVERIFY(!result);
        const QString words = result.error().message;
        QVERIFY2(words.startsWith(
                     QStringLiteral("Marrowvale writes this backup in “%1”, but another folder stands there.")
                         .arg(setup.target))
                && words.contains(QStringLiteral("Nothing was written.")),
            qPrintable(words));
    }
    QCOMPARE(test::TempDir::read(setup.target + QStringLiteral("/keep-me.txt")), QByteArray("the team's"));
}

QTEST_GUILESS_MAIN(tst_MirrorPreviewService)
#include "tst_MirrorPreviewService.moc"

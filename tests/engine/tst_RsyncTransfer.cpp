#include "engine/PartialFolder.h"
#include "engine/PlanBuilder.h"
#include "engine/RsyncOutputParser.h"
#include "engine/RsyncTransfer.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "support/EndedProcess.h"
#include "support/ExecutableScript.h"
#include "support/IgnoringListener.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

const QDateTime now(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

} // namespace

class tst_RsyncTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A destination that turned read only after its checks (a drive the kernel remounted after errors):
    // the partial folder cannot be made, so rsync never starts and the attempt fails with the reason.
    void aPartialFolderThatCannotBeMadeEndsTheAttempt()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own");
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "a file\n");
        test::Mount drive = test::Mount::tmpfs(dir.mkdir(QStringLiteral("drive")));
        BackupJob job = BackupJob::create(now);
        job.mode = BackupMode::mirror;
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = drive.target();
        AppSettings settings;
        // Notes that it ran, then is rsync.
        settings.rsyncPath = test::executableScript(
            dir, QStringLiteral("rsync"), "touch \"$0.ran\"\nexec /usr/bin/rsync \"$@\"");
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);
        drive.remountReadOnly();

        test::ManualClock clock;
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->failure,
            QStringLiteral("The folder “%1/%2” could not be created: Read-only file system.")
                .arg(drive.target(), QLatin1String(PartialFolder::folderName)));
        QVERIFY(!outcome.value->cancelled);
        QCOMPARE(outcome.value->filesCopied, 0);
        QVERIFY(!QFileInfo::exists(settings.rsyncPath + QStringLiteral(".ran")));
        QCOMPARE(QDir(drive.target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // A restore's target is the person's folder: a partial folder it held before the restore is theirs (a
    // copy of a backup drive, say), and stays with everything in it; one the restore made goes.
    void aRestoreLeavesThePartialFolderItFound()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("backup/a.txt"), "a file\n");
        const QString partial = QStringLiteral("target/%1/draft.abc123").arg(PartialFolder::folderName);
        dir.write(partial, "the person's own\n");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("backup"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.filePath(QStringLiteral("target"));
        RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);
        // As a restore's arguments have it: rsync writes each file beside its place, in no folder of its own.
        plan.arguments.removeIf(
            [](const QString& argument) { return argument.startsWith(QStringLiteral("--temp-dir=")); });

        test::ManualClock clock;
        RsyncTransfer transfer(
            plan, dir.filePath(QStringLiteral("run.log")), clock, RsyncTransfer::Copying::restore);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("target/a.txt"))));
        QCOMPARE(test::TempDir::read(dir.filePath(partial)), QByteArray("the person's own\n"));
    }

    // rsync keeps the unfinished copy of a file in a partial folder beside the file. One that did not fit
    // would fill the drive for every later run: it goes, deep in the tree too, and the summary names the
    // file with its size, the space there is, and what was written before it.
    void aFileThatDoesNotFitLeavesNoPartialCopy()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own");
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "alpha");
        dir.write(QStringLiteral("source/deep/big.bin"), QByteArray(40'000'000, 'b'));
        test::Mount drive
            = test::Mount::tmpfs(dir.mkdir(QStringLiteral("drive")), QStringLiteral("size=33554432"));
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = drive.target();
        const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);

        test::ManualClock clock;
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        const QString failure = outcome.value->failure.value_or(QString());
        const QRegularExpression expected(
            QStringLiteral("^The file “%1/deep/big\\.bin” \\(40 MB\\) does not fit at "
                           "the destination: 33\\.\\d MB is free there\\. 1 file "
                           "\\(5 bytes\\) was written before it\\.")
                .arg(QRegularExpression::escape(drive.target())));
        QVERIFY2(expected.match(failure).hasMatch(), qPrintable(failure));
        QCOMPARE(outcome.value->filesCopied, 1);
        QCOMPARE(outcome.value->bytes, 5);
        for (const QString& folder : { QStringLiteral("%1/%2"), QStringLiteral("%1/deep/%2") })
            QVERIFY(!QFileInfo::exists(folder.arg(drive.target(), QLatin1String(PartialFolder::folderName))));
    }

    // A person may write into a group's folder (owned by root, mode 2775) but not set its time: rsync ends
    // with status 23 once every file has arrived. That is no failure: the files are there, and the summary
    // says what the destination kept as it was, as the log does in rsync's words.
    void aFolderOneMayWriteIntoButNotOwnTakesTheFiles()
    {
        if (::geteuid() != 0)
            QSKIP("running rsync as another user needs root");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const passwd* nobody = ::getpwnam("nobody");
        if (setpriv.isEmpty() || !nobody)
            QSKIP("needs setpriv and the user nobody");
        test::TempSupportDir support;
        test::TempDir dir;
        QVERIFY(QFile::setPermissions(dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther));
        dir.write(QStringLiteral("source/a.txt"), "alpha\n");
        dir.write(QStringLiteral("source/sub/b.txt"), "beta\n");
        const QByteArray source = QFile::encodeName(dir.filePath(QStringLiteral("source")));
        const timespec past[2] { { 1'600'000'000, 0 }, { 1'600'000'000, 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), past, 0), 0);
        QCOMPARE(::chmod(source.constData(), 02775), 0);
        const QByteArray shared = QFile::encodeName(dir.mkdir(QStringLiteral("shared")));
        QCOMPARE(::chown(shared.constData(), 0, nobody->pw_gid), 0);
        QCOMPARE(::chmod(shared.constData(), 02775), 0);
        BackupJob job = BackupJob::create(now);
        job.source.path = QFile::decodeName(source);
        BackupDestination destination = BackupDestination::create(now);
        destination.path = QFile::decodeName(shared);
        AppSettings settings;
        settings.rsyncPath = test::executableScript(dir, QStringLiteral("rsync"),
            QStringLiteral("exec %1 --reuid=%2 --regid=%3 --clear-groups /usr/bin/rsync \"$@\"")
                .arg(setpriv)
                .arg(nobody->pw_uid)
                .arg(nobody->pw_gid)
                .toUtf8());
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);
        // Left by this person's earlier run, as theirs: the partial folder and the one of its temporaries.
        for (const QString& folder :
            QStringList { QLatin1String(PartialFolder::folderName), PartialFolder::ownFolder(plan) }) {
            const QByteArray made = shared + '/' + QFile::encodeName(folder);
            QCOMPARE(::mkdir(made.constData(), 0755), 0);
            QCOMPARE(::chown(made.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }

        test::ManualClock clock;
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(outcome.value->filesCopied, 2);
        QCOMPARE(outcome.value->warnings,
            QStringList { QStringLiteral(
                "The destination did not let Marrowvale set the time of the destination folder.") });
        QCOMPARE(test::TempDir::read(QFile::decodeName(shared) + QStringLiteral("/sub/b.txt")), "beta\n");
        QVERIFY2(
            test::TempDir::read(dir.filePath(QStringLiteral("run.log")))
                .contains(R"(failed to set times on ")" + shared + R"(/.": Operation not permitted (1))"),
            test::TempDir::read(dir.filePath(QStringLiteral("run.log"))).constData());
    }

    // A quota used up is told as the user's share of the destination, not as a full disk, and is handled
    // as one: the unfinished copy goes, as it would fill the quota for every later run.
    void aQuotaUsedUpLeavesNoPartialCopy()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "alpha");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.mkdir(QStringLiteral("quota"));
        AppSettings settings;
        // What rsync does when the quota runs out in the middle of a file: its unfinished copy stays in the
        // partial folder, and the write's error ends the run.
        settings.rsyncPath = test::executableScript(dir, QStringLiteral("rsync"),
            "for target; do :; done\n"
            "target=${target%/}\n"
            "printf unfinished > \"$target/.rsync-partial/big.bin\"\n"
            "printf 'rsync: [receiver] write failed on \"%s/big.bin\": Disk quota exceeded (122)\\n' "
            "\"$target\" >&2\n"
            "exit 11");
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);

        test::ManualClock clock;
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->failure.value_or(QString()),
            QStringLiteral("Your quota at the destination is used up: the file “%1/big.bin” could not be "
                           "written. The log has the details.")
                .arg(destination.path));
        QCOMPARE(outcome.value->cause, FailureCause::quotaExceeded);
        QVERIFY(!QFileInfo::exists(destination.path + u'/' + QLatin1String(PartialFolder::folderName)));
    }

    // rsync's statistics count the file whose write filled the drive: the summary says as many files as the
    // row, both without it, however the lines of the two pipes fell.
    void aFullDriveIsToldWithTheRowsCount()
    {
        RsyncOutputParser parser(QStringLiteral("/t"));
        for (const QString& line :
            { QStringLiteral(">f+++++++++ a.bin"), QStringLiteral(">f+++++++++ big.bin"),
                QStringLiteral(
                    R"(rsync: [receiver] write failed on "/t/big.bin": No space left on device (28))"),
                QStringLiteral("Number of regular files transferred: 2") })
            parser.consume(line);
        RsyncOutcome outcome;
        outcome.exitCode = 11;
        outcome.findings = parser.findings();

        const TransferOutcome judged = RsyncTransfer::outcomeOf(outcome);
        QCOMPARE(judged.filesCopied, 1);
        QVERIFY2(judged.failure
                && judged.failure->startsWith(QStringLiteral("The destination filled up after 1 file (")),
            qPrintable(judged.failure.value_or(QString())));
    }

    // A run cut before rsync could keep its temporary (a power failure, the program killed with it) leaves
    // it in its writer's folder. Its space is free again before the next run copies anything: the next
    // file that needs it fits.
    void anEndedRunsTemporaryMakesRoomFirst()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own");
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/big.bin"), QByteArray(20'000'000, 'b'));
        test::Mount drive
            = test::Mount::tmpfs(dir.mkdir(QStringLiteral("drive")), QStringLiteral("size=33554432"));
        WriterIdentity cut = WriterIdentity::thisProcess();
        cut.processID = test::endedProcess();
        QVERIFY(cut.processID > 0);
        const QString left = drive.target() + u'/' + QLatin1String(PartialFolder::folderName) + u'/'
            + PartialFolder::writerFolderName(cut);
        QVERIFY(QDir().mkpath(left));
        QFile temporary(left + QStringLiteral("/.big.bin.Xk3f9a"));
        QVERIFY(temporary.open(QIODevice::WriteOnly));
        QCOMPARE(temporary.write(QByteArray(20'000'000, 'b')), 20'000'000);
        temporary.close();
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = drive.target();
        const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);

        test::ManualClock clock;
        RsyncTransfer transfer(plan, dir.filePath(QStringLiteral("run.log")), clock);
        test::IgnoringListener listener;
        const auto outcome = test::waitForOutcome(transfer.run(listener));

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(QFileInfo(drive.target() + QStringLiteral("/big.bin")).size(), 20'000'000);
        QVERIFY(!QFileInfo::exists(left));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so that the test may mount.
    test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_RsyncTransfer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RsyncTransfer.moc"

#include "engine/lease/LeaseFile.h"
#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/rsync/RsyncOutputParser.h"
#include "engine/transfer/RsyncTransfer.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "support/EndedProcess.h"
#include "support/ExecutableScript.h"
#include "support/FilesBelow.h"
#include "support/HungShareFixture.h"
#include "support/IgnoringListener.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/SshServer.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

// Runs `plan`'s transfer to its end, logging into `log`, as one attempt of a run does.
test::TaskOutcome<TransferOutcome> transferred(const RunPlan& plan, const QString& log)
{
    test::ManualClock clock;
    RsyncTransfer transfer(plan, log, clock);
    test::IgnoringListener listener;
    return test::waitForOutcome(transfer.run(listener));
}

const QDateTime now(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

// A backup of "source" into "shared", a folder root gives to the group of the user nobody, whom rsync runs
// as: a person's run into a folder they may write into but do not own, beside what root left there as
// another user. The partial folder and its writer's folder are this person's, left by an earlier run.
struct SharedFolderRun {
    test::TempSupportDir support;
    test::TempDir files;
    BackupMode mode;
    int folderMode;
    QString shared;
    const passwd* nobody = ::getpwnam("nobody");
    QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));

    SharedFolderRun(BackupMode mode, int folderMode)
        : mode(mode)
        , folderMode(folderMode)
    {
        QFile::setPermissions(files.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        shared = files.mkdir(QStringLiteral("shared"));
        files.mkdir(QStringLiteral("source"));
    }

    bool ready() const { return ::geteuid() == 0 && nobody && !setpriv.isEmpty(); }

    test::TaskOutcome<TransferOutcome> run()
    {
        const QByteArray source = QFile::encodeName(files.filePath(QStringLiteral("source")));
        const timespec past[2] { { 1'600'000'000, 0 }, { 1'600'000'000, 0 } };
        const QByteArray folder = QFile::encodeName(shared);
        if (::utimensat(AT_FDCWD, source.constData(), past, 0) != 0 || ::chmod(source.constData(), 02775) != 0
            || ::chown(folder.constData(), 0, nobody->pw_gid) != 0
            || ::chmod(folder.constData(), mode_t(folderMode)) != 0)
            return {};
        BackupJob job = BackupJob::create(now);
        job.mode = mode;
        job.source.path = QFile::decodeName(source);
        BackupDestination destination = BackupDestination::create(now);
        destination.path = shared;
        AppSettings settings;
        settings.rsyncPath = test::executableScript(files, QStringLiteral("rsync"),
            QStringLiteral("exec %1 --reuid=%2 --regid=%3 --clear-groups /usr/bin/rsync \"$@\"")
                .arg(setpriv)
                .arg(nobody->pw_uid)
                .arg(nobody->pw_gid)
                .toUtf8());
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);
        // Sticky, as a run makes it where others may write.
        for (const QString& partial :
            QStringList { QLatin1String(PartialFolder::folderName), PartialFolder::ownFolder(plan) }) {
            const QByteArray made = folder + '/' + QFile::encodeName(partial);
            if (::mkdir(made.constData(), 0755) != 0
                || ::chown(made.constData(), nobody->pw_uid, nobody->pw_gid) != 0
                || ::chmod(
                       made.constData(), partial == QLatin1String(PartialFolder::folderName) ? 01755 : 0755)
                    != 0)
                return {};
        }
        return transferred(plan, files.filePath(QStringLiteral("run.log")));
    }

    QByteArray log() const { return test::TempDir::read(files.filePath(QStringLiteral("run.log"))); }
};

} // namespace

Q_DECLARE_METATYPE(mv::BackupMode)
Q_DECLARE_METATYPE(mv::FailureCause)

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

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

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

    // As rsync starts, the partial folder is renamed aside and another folder put at its name, holding a
    // folder at the writer's own name that anyone may write in (a member of a group's folder could): rsync
    // writes its temporary files in the writer's folder the transfer made and checked, and nothing in the
    // folder put there, which nobody could then swap for files of their own.
    void theTemporaryFolderIsTheOneChecked()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/d/big.bin"), QByteArray(300'000, 'h'));
        dir.write(QStringLiteral("source/a.txt"), "hers");
        const QString target = dir.mkdir(QStringLiteral("target"));
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = target;
        const QString partial = target + u'/' + QLatin1String(PartialFolder::folderName);
        const QString his = dir.mkdir(QStringLiteral("his"));
        const QString writers = dir.mkdir(
            QStringLiteral("his/") + PartialFolder::writerFolderName(WriterIdentity::thisProcess()));
        QCOMPARE(::chmod(QFile::encodeName(writers).constData(), 0777), 0);
        const timespec past[2] { { 1'600'000'000, 0 }, { 1'600'000'000, 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(writers).constData(), past, 0), 0);
        AppSettings settings;
        settings.rsyncPath = test::executableScript(dir, QStringLiteral("rsync"),
            QStringLiteral("mv '%1' '%1.aside' && mv '%2' '%1' && exec /usr/bin/rsync \"$@\"")
                .arg(partial, his)
                .toUtf8());
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(test::TempDir::read(target + QStringLiteral("/d/big.bin")), QByteArray(300'000, 'h'));
        const QString put = partial + u'/' + QFileInfo(writers).fileName();
        QCOMPARE(test::entriesOf(put), QStringList());
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(put).constData(), &status), 0);
        QCOMPARE(status.st_mtim.tv_sec, past[1].tv_sec);
    }

    // A transfer that cannot hand rsync a folder it checked in place of the name in its arguments never
    // falls back to the name: it stops before rsync starts, with words.
    void aNameThatCannotBeHandedOnStopsTheAttempt_data()
    {
        QTest::addColumn<QString>("dropped"); // the argument that names it
        QTest::addColumn<QString>("what");
        QTest::newRow("the temporary folder") << "--temp-dir="
                                              << "its temporary files";
        QTest::newRow("the target") << "target"
                                    << "the backup";
    }
    void aNameThatCannotBeHandedOnStopsTheAttempt()
    {
        QFETCH(QString, dropped);
        QFETCH(QString, what);
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "a file\n");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.filePath(QStringLiteral("target"));
        AppSettings settings;
        settings.rsyncPath = test::executableScript(
            dir, QStringLiteral("rsync"), "touch \"$0.ran\"\nexec /usr/bin/rsync \"$@\"");
        RunPlan plan = PlanBuilder::build(job, destination, settings, now);
        if (dropped == u"target")
            plan.arguments.last() = plan.targetPath + QStringLiteral("/.");
        else
            plan.arguments.removeIf(
                [&dropped](const QString& argument) { return argument.startsWith(dropped); });

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->failure,
            QStringLiteral(
                "Marrowvale could not hand rsync the folder it checked for %1 in “%2”. Nothing was "
                "written.")
                .arg(what, plan.targetPath));
        QVERIFY(!QFileInfo::exists(settings.rsyncPath + QStringLiteral(".ran")));
        QVERIFY(!QFileInfo::exists(plan.targetPath + QStringLiteral("/a.txt")));
    }

    // rsync gives her target the source's own mode, here one everyone may write in, after the transfer made
    // its partial folder there (not sticky: nobody else could write there then). The transfer still knows
    // that folder for its own and tidies it away, and the next run succeeds; from then on others may write
    // there, so nothing it makes lets them, the target itself included.
    void thePartialFolderItMadeGoesWhateverModeTheTargetTook()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "a file\n");
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("source"))).constData(), 0777), 0);
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        job.options.preservePermissions = true;
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.filePath(QStringLiteral("target"));
        const QString partial = destination.path + u'/' + QLatin1String(PartialFolder::folderName);

        for (int run = 1; run <= 2; ++run) {
            const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now.addSecs(run));
            const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));
            QVERIFY(outcome.value);
            QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
            QCOMPARE(bool(QFileInfo(destination.path).permissions() & QFile::WriteOther), run == 1);
            QVERIFY(!QFileInfo::exists(partial));
        }
    }

    // A destination share that stops answering while the transfer makes its partial folder, before rsync,
    // or tidies it once rsync is done: a cancel ends the transfer once the lane finds the share not
    // answering, telling what rsync did, and the step goes on by itself once the share answers.
    void aCancelLeavesAStepOnASilentShare_data()
    {
        QTest::addColumn<bool>("afterRsync");
        QTest::newRow("making the partial folder") << false;
        QTest::newRow("tidying the partial folder") << true;
    }
    void aCancelLeavesAStepOnASilentShare()
    {
        using namespace std::chrono_literals;
        QFETCH(bool, afterRsync);
        if (!test::inPrivateMountNamespace())
            QSKIP("mounting needs root");
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "a file\n");
        const QString root = dir.mkdir(QStringLiteral("share-root"));
        test::HungShareFixture f(root, dir.mkdir(QStringLiteral("share")));
        if (!f.share.isMounted())
            QSKIP("FUSE is not available here");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.filePath(QStringLiteral("share"));
        AppSettings settings;
        // Notes that it ran, is rsync, then the share stops answering.
        settings.rsyncPath = test::executableScript(dir, QStringLiteral("rsync"),
            "touch \"$0.ran\"\n/usr/bin/rsync \"$@\"\ncopied=$?\n: > '" + QFile::encodeName(root)
                + ".hanging'\nexit $copied");
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);
        if (!afterRsync)
            f.hang();
        test::ManualClock clock;
        VolumeLane lane(clock);
        RsyncTransfer transfer(
            plan, dir.filePath(QStringLiteral("run.log")), clock, RsyncTransfer::Copying::backup, lane);
        test::IgnoringListener listener;
        std::optional<TransferOutcome> outcome;
        QCoro::Task<> running = [](RsyncTransfer& transfer, test::IgnoringListener& listener,
                                    std::optional<TransferOutcome>& outcome) -> QCoro::Task<> {
            auto transferring = transfer.run(listener);
            outcome = co_await transferring;
        }(transfer, listener, outcome);
        // The transfer outlives its run, whatever the test finds.
        const auto ended = qScopeGuard([&] {
            f.share.answer();
            if (!QTest::qWaitFor([&] { return outcome.has_value(); }, int(test::integrationTimeout.count())))
                qFatal("the transfer did not return once the share answered");
        });
        MV_TRY_VERIFY(f.share.wasAsked());

        transfer.cancel();
        // The lane's bound passes on the test's clock, a second at a time, until the transfer returns.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!outcome)
                    clock.advance(1s);
                return outcome.has_value();
            },
            int(test::integrationTimeout.count())));
        QVERIFY(!outcome->failure);
        QCOMPARE(QFileInfo::exists(settings.rsyncPath + QStringLiteral(".ran")), afterRsync);
        QCOMPARE(outcome->cancelled, !afterRsync);
        QCOMPARE(outcome->filesCopied, afterRsync ? 1 : 0);
        QCOMPARE(QFileInfo::exists(root + QStringLiteral("/a.txt")), afterRsync);

        f.share.answer();
        const QString partial = root + u'/' + QLatin1String(PartialFolder::folderName);
        if (afterRsync)
            MV_TRY_VERIFY(!QFileInfo::exists(partial));
        else
            MV_TRY_VERIFY(QFileInfo::exists(partial));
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

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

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
        SharedFolderRun run(BackupMode::incremental, 02775);
        if (!run.ready())
            QSKIP("running rsync as another user needs root, setpriv and the user nobody");
        run.files.write(QStringLiteral("source/a.txt"), "alpha\n");
        run.files.write(QStringLiteral("source/sub/b.txt"), "beta\n");

        const auto outcome = run.run();

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(outcome.value->filesCopied, 2);
        QCOMPARE(outcome.value->warnings,
            QStringList { QStringLiteral(
                "The destination did not let Marrowvale set the time of the destination folder.") });
        QCOMPARE(test::TempDir::read(run.shared + QStringLiteral("/sub/b.txt")), "beta\n");
        QVERIFY2(run.log().contains(R"(failed to set times on ")" + QFile::encodeName(run.shared)
                     + R"(/.": Operation not permitted (1))"),
            run.log().constData());
    }

    // What another user left in a folder this person may write into (a group's, 2775, or a sticky shared
    // one, 3775) cannot be changed, deleted or replaced by this person's runs: the run fails, and its words
    // name the item as it is in the backup (never rsync's temporary file) and, where rsync could not make
    // way, what stands there and that no run may remove it.
    void whatAnotherUserLeftIsNamed_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("planted"); // what root, as the other user, left in the folder
        QTest::addColumn<QString>("failure"); // %1: the folder
        QTest::newRow("a changed file of theirs, sticky folder")
            << BackupMode::incremental << 03775 << "ro.txt"
            << "Marrowvale could not write the file “%1/ro.txt”: operation not permitted. The log has the "
               "details.";
        QTest::newRow("a changed file in a folder of theirs, group's folder")
            << BackupMode::incremental << 02775 << "locked/f.txt"
            << "Marrowvale could not write the file “%1/locked/f.txt”: permission denied. The log has the "
               "details.";
        QTest::newRow("a file of theirs a mirror deletes, sticky folder")
            << BackupMode::mirror << 03775 << "theirs.txt"
            << "Marrowvale could not delete “%1/theirs.txt”: operation not permitted. The log has the "
               "details.";
        QTest::newRow("a link of theirs where the source has a link, sticky folder")
            << BackupMode::incremental << 03775 << "latest"
            << "The backup holds a link at latest where the source now has a link, and no run of Marrowvale "
               "can replace it: it may not be deleted (operation not permitted).";
        QTest::newRow("a link of theirs where the source has a link, mirror")
            << BackupMode::mirror << 03775 << "latest"
            << "The backup holds a link at latest where the source now has a link, and no run of Marrowvale "
               "can replace it: it may not be deleted (operation not permitted).";
    }
    void whatAnotherUserLeftIsNamed()
    {
        QFETCH(BackupMode, mode);
        QFETCH(int, folderMode);
        QFETCH(QString, planted);
        QFETCH(QString, failure);
        SharedFolderRun run(mode, folderMode);
        if (!run.ready())
            QSKIP("running rsync as another user needs root, setpriv and the user nobody");
        run.files.write(QStringLiteral("source/a.txt"), "alpha\n");
        // Theirs, as root made it; the source's differs from it.
        const QByteArray theirs = QFile::encodeName(run.shared + u'/' + planted);
        if (planted == u"latest") {
            QCOMPARE(::symlink("elsewhere", theirs.constData()), 0);
            QCOMPARE(
                ::symlink("a.txt", QFile::encodeName(run.files.filePath("source/latest")).constData()), 0);
        } else {
            run.files.write(QStringLiteral("shared/") + planted, "theirs\n");
            if (planted != u"theirs.txt")
                run.files.write(QStringLiteral("source/") + planted, "this person's, newer\n");
        }

        const auto outcome = run.run();

        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->failure.value_or(QString()), failure.arg(run.shared));
        if (planted != u"latest")
            QCOMPARE(test::TempDir::read(QFile::decodeName(theirs)), "theirs\n");
        QCOMPARE(test::TempDir::read(run.shared + QStringLiteral("/a.txt")), "alpha\n");
    }

    // A quota used up is told as the user's share of the destination, not as a full disk, and is handled
    // as one: the unfinished copy goes, as it would fill the quota for every later run. Only the error's
    // number tells: a write refused for another reason keeps it to resume from, whatever the file's name.
    void aQuotaUsedUpLeavesNoPartialCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("failure"); // %1: the destination
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<bool>("kept");
        QTest::newRow("quota used up") << "big.bin"
                                       << "Disk quota exceeded (122)"
                                       << "Your quota at the destination is used up: the file “%1/big.bin” "
                                          "could not be written. The log "
                                          "has the details."
                                       << FailureCause::quotaExceeded << false;
        QTest::newRow("a name that reads as a full disk")
            << "No space left on device.bin"
            << "Input/output error (5)"
            << "Marrowvale could not write the file “%1/No space left on device.bin”: input/output error. "
               "The "
               "log has the details."
            << FailureCause::diskError << true;
    }
    void aQuotaUsedUpLeavesNoPartialCopy()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QString, failure);
        QFETCH(FailureCause, cause);
        QFETCH(bool, kept);
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "alpha");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.mkdir(QStringLiteral("quota"));
        AppSettings settings;
        // What rsync does when the quota runs out in the middle of a file: its unfinished copy stays in the
        // partial folder, and the write's error, naming the file by its whole path, ends the run.
        settings.rsyncPath = test::executableScript(dir, QStringLiteral("rsync"),
            QStringLiteral("for target; do :; done\n"
                           "target=$(cd \"$target\" && pwd)\n"
                           "printf unfinished > \"$target/.rsync-partial/%1\"\n"
                           "printf 'rsync: [receiver] write failed on \"%s/%1\": %2\\n' \"$target\" >&2\n"
                           "exit 11")
                .arg(name, error)
                .toUtf8());
        const RunPlan plan = PlanBuilder::build(job, destination, settings, now);

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->failure.value_or(QString()), failure.arg(destination.path));
        QCOMPARE(outcome.value->cause, cause);
        QCOMPARE(QFileInfo::exists(
                     destination.path + u'/' + QLatin1String(PartialFolder::folderName) + u'/' + name),
            kept);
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

    // A source's items named like the partial folder, whatever they are (a link at the top, a file deeper
    // down), are left out and named, and the run succeeds; nothing is written through the link.
    void itemsNamedLikeThePartialFolderAreLeftOut()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "alpha");
        const QString theirs = dir.mkdir(QStringLiteral("theirs"));
        QVERIFY(QFile::link(theirs, dir.filePath(QStringLiteral("source/.rsync-partial"))));
        dir.write(QStringLiteral("source/docs/.rsync-partial"), "a file of that name");
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = dir.filePath(QStringLiteral("backup"));
        const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

        QVERIFY(outcome.value);
        QVERIFY2(!outcome.value->failure, qPrintable(outcome.value->failure.value_or(QString())));
        QCOMPARE(outcome.value->warnings,
            QStringList {
                "The item .rsync-partial was not copied: anything named .rsync-partial is left out "
                "of every backup, as folders of that name hold unfinished copies. Rename it to back "
                "it up. The log names 1 more." });
        QCOMPARE(test::TempDir::read(destination.path + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo(destination.path + QStringLiteral("/.rsync-partial")).isSymLink());
        QVERIFY(!QFileInfo::exists(destination.path + QStringLiteral("/docs/.rsync-partial")));
        QCOMPARE(
            QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Another computer's cut runs left temporaries that this computer keeps. A file that then does not fit
    // is told with the space there was for it when it failed (the partial file of an earlier run, which the
    // failure then discards, still took its space), and with what the partial folder holds for which
    // computer, named as the folder's records name it. On a server, whose records are not read, one other
    // computer holds temporaries there, the backup's own files the rest.
    void othersTemporariesAreToldWhenAFileDoesNotFit_data()
    {
        QTest::addColumn<bool>("overSsh");
        QTest::addColumn<QString>("free"); // a pattern
        QTest::addColumn<QString>("held"); // %1 the partial folder, %2 the user whose folders they are
        QTest::newRow("drive")
            << false << "13\\.\\d"
            << "The folder “%1” also holds temporary files from runs cut short on other "
               "computers: 12 MB for the computer “laptop” (the folders "
               "writer.0123456789abcdef0123456789abcdef.*, %2’s), 3 MB for another computer "
               "(the folders writer.fedcba9876543210fedcba9876543210.*, %2’s). The folders "
               "of a computer that will not back up here again may be deleted.";
        QTest::newRow("ssh server")
            << true << "\\d+\\.\\d"
            << "The folder “%1” also holds 3 MB of temporary files from runs cut short "
               "on another computer (the folders "
               "writer.fedcba9876543210fedcba9876543210.*, %2’s). If that computer "
               "will not back up here again, those folders may be deleted.";
    }
    void othersTemporariesAreToldWhenAFileDoesNotFit()
    {
        QFETCH(bool, overSsh);
        QFETCH(QString, free);
        QFETCH(QString, held);
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a mount namespace of its own");
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/a.txt"), "alpha");
        dir.write(QStringLiteral("source/big.bin"), QByteArray(25'000'000, 'b'));
        test::Mount drive
            = test::Mount::tmpfs(dir.mkdir(QStringLiteral("drive")), QStringLiteral("size=33554432"));
        const QString partial = drive.target() + u'/' + QLatin1String(PartialFolder::folderName);
        WriterIdentity laptop;
        laptop.computerID = QStringLiteral("0123456789abcdef0123456789abcdef");
        laptop.computerName = QStringLiteral("laptop");
        laptop.user = QStringLiteral("sam");
        laptop.instance = QStringLiteral("a-launch");
        laptop.processID = 4242;
        laptop.bootID = QStringLiteral("b00t");
        laptop.pidNamespace = QStringLiteral("4026531836");
        WriterIdentity unnamed = laptop;
        unnamed.computerID = QStringLiteral("fedcba9876543210fedcba9876543210");
        unnamed.computerName.clear();
        const QString inPartial = QStringLiteral("drive/.rsync-partial/");
        const QString laptops = overSsh
            ? QStringLiteral("drive/kept.bin")
            : inPartial + PartialFolder::writerFolderName(laptop) + QStringLiteral("/big.bin.Ab12Cd");
        dir.write(laptops, QByteArray(12'000'000, 'l'));
        dir.write(inPartial + PartialFolder::writerFolderName(unnamed) + QStringLiteral("/more.bin.Xy34Zw"),
            QByteArray(3'000'000, 'u'));
        // Sticky, as the program makes it where others may write (the drive's top folder is 1777).
        QCOMPARE(::chmod(QFile::encodeName(partial).constData(), 01777), 0);
        if (!overSsh) {
            dir.write(inPartial + QStringLiteral("old.bin"), QByteArray(5'000'000, 'o'));
            // The laptop's mark, as its cut run left it.
            dir.write(QStringLiteral("drive/.marrowVale-writer"),
                LeaseFile::content(laptop, QStringLiteral("its-hold"), 3));
        }
        std::optional<test::SshServer> server;
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = drive.target();
        if (overSsh) {
            server.emplace();
            destination = server->destination(drive.target());
        }
        const RunPlan plan = PlanBuilder::build(job, destination, AppSettings {}, now);

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

        QVERIFY(outcome.value);
        const QString failure = outcome.value->failure.value_or(QString());
        const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        // Free when it failed: the drive less the others' temporaries, the earlier partial file and a.txt.
        const QRegularExpression expected(
            QStringLiteral(
                "^The file “.*/big\\.bin” \\(25 MB\\) does not fit at the destination: %1 MB is free "
                "there\\. 1 file \\(5 bytes\\) was written before it\\. ")
                .arg(free)
            + QRegularExpression::escape(
                held.arg(partial, owner) + QStringLiteral(" The log has the details."))
            + u'$');
        QVERIFY2(expected.match(failure).hasMatch(), qPrintable(failure));
        QCOMPARE(QFileInfo(dir.filePath(laptops)).size(), 12'000'000);
        QVERIFY(!QFileInfo::exists(partial + QStringLiteral("/old.bin")));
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

        const auto outcome = transferred(plan, dir.filePath(QStringLiteral("run.log")));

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

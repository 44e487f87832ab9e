#include "engine/place/PartialFolder.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/versions/VersionedStore.h"
#include "model/AppSettings.h"
#include "model/BackupJob.h"
#include "model/PathValidationError.h"
#include "support/EnumCompare.h"
#include "support/ExecutableScript.h"
#include "support/ForcedModesShare.h"
#include "support/ForcedOwnerShare.h"
#include "support/HomeFolder.h"
#include "support/IntegrationTimeout.h"
#include "support/TempDir.h"

#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <optional>

using mv::BackupDestination;
using mv::BackupJob;
using mv::BackupMode;
using mv::DestinationKind;
using mv::RunPlan;
namespace PlanBuilder = mv::PlanBuilder;
namespace VersionedStore = mv::VersionedStore;

namespace {

const QDateTime now(QDate(2026, 12, 9), QTime(8, 21), Qt::UTC);

// rsync's temporaries go in this writer's own folder inside the partial folder.
const QStringList fixed { "--human-readable", "--outbuf=L", "--stats", "--partial",
    "--partial-dir=.rsync-partial", "--protect-args", "--info=progress2,name0", "--out-format=XFER %n",
    "--debug=FILTER1", "--filter=-p .rsync-partial", "--filter=P /.marrowVale-*",
    "--temp-dir=.rsync-partial/" + mv::PartialFolder::writerFolderName(mv::WriterIdentity::thisProcess()),
    "--exclude=/.marrowVale-writer" };

QStringList basic()
{
    return QStringList { "--recursive", "--links", "--times" } + fixed;
}

// A job backing up a folder of `dir` with no exclusions, and a local destination beside it.
struct Setup {
    mv::test::TempDir dir;
    BackupJob job = BackupJob::create(now);
    BackupDestination destination = BackupDestination::create(now);
    mv::AppSettings settings;

    Setup()
    {
        job.source.path = dir.mkdir("source");
        job.options.preservePermissions = false;
        job.options.preserveExtendedAttributes = false;
        job.options.builtInExclusions.clear();
        destination.path = dir.filePath("backup");
    }
    QString source() const { return dir.filePath("source"); }
    QString backup() const { return dir.filePath("backup"); }
    RunPlan build(const QDateTime& at = now) const
    {
        return PlanBuilder::build(job, destination, settings, at);
    }
};

BackupDestination sshDestination()
{
    BackupDestination destination = BackupDestination::create(now);
    destination.kind = DestinationKind::ssh;
    destination.host = "backup.example.net";
    destination.user = "me";
    destination.port = 22;
    destination.path = "/srv/backups/";
    return destination;
}

QString refusal(const std::function<void()>& build)
{
    try {
        build();
    } catch (const mv::PathValidationError& error) {
        return error.message;
    }
    return QStringLiteral("(not refused)");
}

} // namespace

class tst_PlanBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Half-hour offset: the stamp must be the local time of the system's zone, not UTC.
        qputenv("TZ", "MVT-5:30");
        ::tzset();
    }

    void localArgumentVectors_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("perms");
        QTest::addColumn<bool>("xattrs");
        QTest::addColumn<bool>("ownership");
        QTest::addColumn<int>("jobLimit"); // -1: none
        QTest::addColumn<int>("settingsLimit"); // -1: none
        QTest::addColumn<QStringList>("builtIns");
        QTest::addColumn<QStringList>("custom");
        QTest::addColumn<QStringList>("expected"); // without the source and the target

        QTest::newRow("nothing set") << "incremental" << false << false << false << -1 << -1 << QStringList()
                                     << QStringList() << basic();
        QTest::newRow("every metadata option")
            << "incremental" << true << true << true << -1 << -1 << QStringList() << QStringList()
            << QStringList {
                   "--recursive", "--links", "--times", "--perms", "--xattrs", "--owner", "--group"
               } + fixed;
        QTest::newRow("mirror options come first") << "mirror" << false << false << false << 200 << -1
                                                   << QStringList { "git" } << QStringList { "*.iso" }
                                                   << basic()
                + QStringList { "--delete", "--delete-delay", "--bwlimit=200", "--exclude=.git/",
                      "--exclude=*.iso" };
        QTest::newRow("settings limit applies")
            << "incremental" << false << false << false << -1 << 500 << QStringList() << QStringList()
            << basic() + QStringList { "--bwlimit=500" };
        QTest::newRow("job limit 0 switches it off") << "incremental" << false << false << false << 0 << 500
                                                     << QStringList() << QStringList() << basic();
        QTest::newRow("negative settings limit") << "incremental" << false << false << false << -1 << 0
                                                 << QStringList() << QStringList() << basic();
        QTest::newRow("exclusions in a fixed order, empty ones skipped, the rest unchanged")
            << "incremental" << false << false << false << -1 << -1
            << QStringList { "caches", "finderMetadata", "git" } << QStringList { " b ", "", "a", "a" }
            << basic()
                + QStringList { "--exclude=.DS_Store", "--exclude=.git/", "--exclude=.cache/",
                      "--exclude= b ", "--exclude=a", "--exclude=a" };
        QTest::newRow("patterns rsync would read as rules stay literal")
            << "mirror" << false << false << false << -1 << -1 << QStringList()
            << QStringList { "+ *", "- x", "!", "!keep", "+x", "-x", " + y" }
            << basic()
                + QStringList { "--delete", "--delete-delay", "--exclude=- + *", "--exclude=- - x",
                      "--exclude=- !", "--exclude=- !keep", "--exclude=+x", "--exclude=-x",
                      "--exclude= + y" };
    }
    void localArgumentVectors()
    {
        QFETCH(QString, mode);
        QFETCH(bool, perms);
        QFETCH(bool, xattrs);
        QFETCH(bool, ownership);
        QFETCH(int, jobLimit);
        QFETCH(int, settingsLimit);
        QFETCH(QStringList, builtIns);
        QFETCH(QStringList, custom);
        QFETCH(QStringList, expected);

        Setup setup;
        setup.job.mode = *mv::enumFromString<BackupMode>(mode);
        setup.job.options.preservePermissions = perms;
        setup.job.options.preserveExtendedAttributes = xattrs;
        setup.job.options.preserveOwnership = ownership;
        if (jobLimit >= 0)
            setup.job.options.bandwidthLimitKBps = jobLimit;
        if (settingsLimit >= 0)
            setup.settings.bandwidthLimitKBps = settingsLimit;
        for (const QString& name : builtIns)
            setup.job.options.builtInExclusions.insert(*mv::enumFromString<mv::BuiltInExclusion>(name));
        setup.job.options.customExclusions = custom;

        const RunPlan plan = setup.build();
        QCOMPARE(plan.arguments, (expected + QStringList { setup.source() + "/", setup.backup() }));
        QCOMPARE(plan.targetPath, setup.backup());
        QVERIFY(QFileInfo(setup.backup()).isDir()); // the target folder is made
        QCOMPARE(plan.snapshotPath, std::nullopt);
        QCOMPARE(plan.environment,
            (QMap<QString, QString> { { "LC_ALL", "C" }, { "LANG", "C" },
                { "PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin" } }));
    }

    // Where others may write in the destination, or where what is made there takes a group that holds
    // someone else (a set-group-id folder's), nothing a backup makes there lets others write, whatever the
    // source's modes: they could swap what it holds between a check and its use. In a folder of her own, and
    // in a set-group-id one of a group that holds her alone, the source's modes are kept as they are.
    void nothingMadeWhereOthersMayWriteLetsThemWrite_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<bool>("othersGroup"); // the folder's group holds others (root's "users")
        QTest::addColumn<bool>("kept"); // the source's modes are kept as they are
        QTest::newRow("her own folder") << "incremental" << 0755u << false << true;
        QTest::newRow("her own set-group-id folder") << "mirror" << 02755u << false << true;
        QTest::newRow("everyone's folder") << "incremental" << 0777u << false << false;
        QTest::newRow("everyone's sticky folder, versions") << "versioned" << 01777u << false << false;
        QTest::newRow("a set-group-id folder of a group") << "mirror" << 02755u << true << false;
        QTest::newRow("a group's folder, versions") << "versioned" << 03775u << true << false;
    }
    void nothingMadeWhereOthersMayWriteLetsThemWrite()
    {
        QFETCH(QString, mode);
        QFETCH(uint, folderMode);
        QFETCH(bool, othersGroup);
        QFETCH(bool, kept);
        const group* users = ::getgrnam("users");
        if (othersGroup && (::geteuid() != 0 || !users))
            QSKIP("a folder of a group with others in it needs root and the group users");
        Setup setup;
        setup.job.mode = *mv::enumFromString<BackupMode>(mode);
        setup.job.options.preservePermissions = true;
        const QByteArray folder = QFile::encodeName(setup.dir.mkdir("backup"));
        if (othersGroup)
            QCOMPARE(::chown(folder.constData(), ::geteuid(), users->gr_gid), 0);
        QCOMPARE(::chmod(folder.constData(), folderMode), 0);

        const RunPlan plan = setup.build();

        QCOMPARE(plan.arguments.contains("--chmod=go-w"), !kept);
    }

    // A folder of another user's, who may rename anything in it, sticky or not, is never a plan's
    // destination itself: rsync walks what it holds by names, which he could point at a folder or a link of
    // his as the run starts. The plan is refused before anything is made there, a versioned one in the words
    // of the check of its versions.
    void anotherUsersFolderIsNoDestination_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<QString>("refused"); // %1: the folder
        const QString backsUp
            = "Marrowvale backs up into “%1” only through a folder of your own there: others may rename what "
              "is in it (it belongs to nobody, who may rename anything in it), so someone else could put a "
              "folder or link of theirs where your files go, and a restore could not trust what it reads.";
        QTest::newRow("his group's folder") << "incremental" << 02775u << backsUp;
        QTest::newRow("his sticky folder") << "mirror" << 01777u << backsUp;
        QTest::newRow("his group's folder, versions")
            << "versioned" << 02775u
            << "Marrowvale keeps no versions in “%1”: it belongs to nobody, who may rename anything in it. "
               "There, no name tells one of your versions from another, and a run could remove one it "
               "should keep.";
    }
    void anotherUsersFolderIsNoDestination()
    {
        QFETCH(QString, mode);
        QFETCH(uint, folderMode);
        QFETCH(QString, refused);
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("a folder of another user's needs root and the user nobody");
        Setup setup;
        setup.job.mode = *mv::enumFromString<BackupMode>(mode);
        const QByteArray folder = QFile::encodeName(setup.dir.mkdir("backup"));
        QCOMPARE(::chown(folder.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(folder.constData(), folderMode), 0);

        QCOMPARE(refusal([&] { setup.build(); }), refused.arg(setup.backup()));
        QCOMPARE(QDir(setup.backup())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
    }

    // A share that shows every file as another user's (sshfs without idmap, a forced owner), or whose mount
    // decides every mode (0777 everywhere, a chmod changing nothing), tells nothing by a folder's owner and
    // modes: her folder there shows as another's that everyone may write in, and takes a plan as it always
    // did.
    void aShareThatDecidesOwnersOrModesTakesAPlan_data()
    {
        QTest::addColumn<bool>("modesForced");
        QTest::newRow("another owner shown") << false;
        QTest::newRow("every mode decided") << true;
    }
    void aShareThatDecidesOwnersOrModesTakesAPlan()
    {
        QFETCH(bool, modesForced);
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("a share showing another owner needs the user nobody");
        Setup setup;
        const QString server = setup.dir.mkdir("server");
        QVERIFY(QFile::setPermissions(server, QFileDevice::Permissions(0x7777)));
        const QString share = setup.dir.mkdir("backup");
        std::optional<mv::test::ForcedOwnerShare> owners;
        std::optional<mv::test::ForcedModesShare> modes;
        const QString skipped = modesForced
            ? modes.emplace(server, share, nobody->pw_uid, nobody->pw_gid).skipReason()
            : owners.emplace(server, share, nobody->pw_uid, nobody->pw_gid).skipReason();
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        MV_TRY_VERIFY(modesForced ? modes->isMounted() : owners->isMounted());
        QCOMPARE(QFileInfo(share).ownerId(), nobody->pw_uid);

        QCOMPARE(refusal([&] { setup.build(); }), QStringLiteral("(not refused)"));
    }

    // A mirror keeps an excluded file at the destination. Were "!" or "+ *" read as rules, the exclusion
    // would be cleared or overridden, and rsync would delete the file.
    void mirrorKeepsAnExcludedFileWhateverElseIsExcluded_data()
    {
        QTest::addColumn<QStringList>("custom");
        QTest::newRow("a pattern that clears the list") << QStringList { "notes.txt", "!" };
        QTest::newRow("a pattern that includes everything") << QStringList { "+ *", "notes.txt" };
        QTest::newRow("a pattern that excludes by rule") << QStringList { "- other", "notes.txt" };
    }
    void mirrorKeepsAnExcludedFileWhateverElseIsExcluded()
    {
        QFETCH(QStringList, custom);
        Setup setup;
        setup.job.mode = BackupMode::mirror;
        setup.job.options.customExclusions = custom;
        setup.dir.write("source/kept.txt", "copied");
        setup.dir.mkdir("backup");
        setup.dir.write("backup/notes.txt", "excluded, never deleted");
        const RunPlan plan = setup.build();
        mv::PartialFolder::prepare(plan); // as the transfer does

        QProcess rsync;
        rsync.setProcessChannelMode(QProcess::ForwardedChannels);
        rsync.start(plan.executable, plan.arguments);
        QVERIFY(rsync.waitForFinished(60'000));
        QCOMPARE(rsync.exitCode(), 0);
        QCOMPARE(mv::test::TempDir::read(setup.backup() + "/kept.txt"), "copied");
        QCOMPARE(mv::test::TempDir::read(setup.backup() + "/notes.txt"), "excluded, never deleted");
    }

    // A home folder backed up with "trash" and "caches" ticked leaves out this system's trash folders (the
    // user's, a drive's) and the cache folder, and nothing that only resembles them.
    void trashAndCachesStayOutOfAHomeFolder()
    {
        using mv::test::HomeFolder;
        Setup setup;
        HomeFolder::write(setup.source());
        setup.job.options.builtInExclusions = { mv::BuiltInExclusion::trash, mv::BuiltInExclusion::caches };
        const RunPlan plan = setup.build();
        mv::PartialFolder::prepare(plan);

        QProcess rsync;
        rsync.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        rsync.start(plan.executable, plan.arguments);
        QVERIFY(rsync.waitForFinished(60'000));
        QCOMPARE(rsync.exitCode(), 0);
        mv::PartialFolder::tidy(plan, true);
        QCOMPARE(HomeFolder::filesUnder(setup.backup()), HomeFolder::filesBesideTrashAndCaches());
    }

    void planCopiesTheDestinationAndRaisesRetention()
    {
        Setup setup;
        setup.job.source.path = setup.source() + "/./"; // normalised: no trailing "/", so no "//"
        setup.destination.retention = 0;
        setup.destination.modeOverride = BackupMode::mirror;
        RunPlan plan = setup.build();
        QCOMPARE(plan.sourcePath, setup.source());
        QCOMPARE(plan.arguments.sliced(plan.arguments.size() - 2),
            (QStringList { setup.source() + "/", setup.backup() }));
        QCOMPARE(plan.mode, BackupMode::mirror);
        QCOMPARE(plan.retention, 1);
        QCOMPARE(plan.executable, "/usr/bin/rsync");
        QCOMPARE(plan.jobID, setup.job.id);
        QCOMPARE(plan.destinationID, setup.destination.id);
        QVERIFY(!plan.isSSH && !plan.targetIsRemote && !plan.sourceChangedWhileCopying);
        setup.destination.retention = 5;
        QCOMPARE(setup.build().retention, 5);
    }

    void versionedRunsMakeMarkerSnapshotAndLinkToThePreviousOne()
    {
        Setup setup;
        setup.job.mode = BackupMode::versioned;

        const RunPlan first = setup.build();
        const QString firstSnapshot = setup.backup() + "/2026-12-09_135100";
        QCOMPARE(first.snapshotPath, firstSnapshot);
        QCOMPARE(first.targetPath, firstSnapshot);
        QVERIFY(QFileInfo(firstSnapshot).isDir());
        QVERIFY(first.createdSnapshotFolder);
        QCOMPARE(mv::test::TempDir::read(setup.backup() + "/.marrowVale-versions"),
            QByteArray("Marrowvale versioned snapshots\n"));
        QCOMPARE(mv::test::TempDir::read(setup.backup() + "/.marrowVale-versions").size(), 31);
        // Begun here: only the snapshots it records finished are its versions.
        QCOMPARE(mv::test::TempDir::read(setup.backup() + "/.marrowVale-recorded"),
            QByteArray("Marrowvale versions are the snapshots named in .marrowVale-finished\n"));
        QCOMPARE(first.arguments, (basic() + QStringList { setup.source() + "/", firstSnapshot }));
        // Unfinished until its run succeeds, as the coordinator then notes.
        QVERIFY(QFileInfo::exists(setup.backup() + "/.marrowVale-unfinished-2026-12-09_135100"));
        QCOMPARE(VersionedStore::snapshots(setup.backup()), QStringList());
        QVERIFY(VersionedStore::finishSnapshot(firstSnapshot));
        QVERIFY(!QFileInfo::exists(setup.backup() + "/.marrowVale-unfinished-2026-12-09_135100"));

        // Decoys that must never become the link base: a file, a link, and a folder with the new run's name.
        setup.dir.write("backup/2026-12-09_2359", "not a folder");
        QVERIFY(QFile::link(firstSnapshot, setup.backup() + "/2026-12-09_235900"));
        setup.dir.write("backup/2026-12-10_000100/kept.txt", "an earlier version");
        const RunPlan second = setup.build(QDateTime(QDate(2026, 12, 9), QTime(18, 31), Qt::UTC));
        // That name is taken (a run in the same second, a clock set back): this run writes into a folder of
        // its own, named after the next second.
        QCOMPARE(second.snapshotPath, setup.backup() + "/2026-12-10_000101");
        QVERIFY(second.createdSnapshotFolder);
        QCOMPARE(
            QDir(*second.snapshotPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(
            mv::test::TempDir::read(setup.backup() + "/2026-12-10_000100/kept.txt"), "an earlier version");
        QCOMPARE(second.arguments,
            (basic()
                + QStringList {
                    "--link-dest=" + firstSnapshot, setup.source() + "/", *second.snapshotPath }));

        // The one finished is the only version: what was put beside it by hand, a folder, a file or a link
        // named like a snapshot, never is one.
        QCOMPARE(VersionedStore::snapshots(setup.backup()), QStringList { firstSnapshot });
        QCOMPARE(VersionedStore::latestSnapshot(setup.backup(), std::nullopt), firstSnapshot);
        QCOMPARE(VersionedStore::latestSnapshot(setup.dir.filePath("missing"), std::nullopt), std::nullopt);
    }

    void markerIsNeverWrittenThroughALink()
    {
        Setup setup;
        setup.job.mode = BackupMode::versioned;
        setup.dir.mkdir("backup");
        const QString elsewhere = setup.dir.filePath("elsewhere");
        QVERIFY(QFile::link(elsewhere, setup.backup() + "/.marrowVale-versions"));
        // The link is in the way: the plan is refused, saying what stands there, before anything is made.
        QString refusal;
        try {
            setup.build();
        } catch (const mv::PathValidationError& error) {
            refusal = error.message;
        }
        QVERIFY2(refusal.contains(QStringLiteral("but a link to “%1” stands there.").arg(elsewhere)),
            qPrintable(refusal));
        QVERIFY(!QFileInfo::exists(elsewhere));
        QCOMPARE(QDir(setup.backup())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { ".marrowVale-versions" });
    }

    void sshArgumentVectors_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("sshCommand");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>(
            "remoteTarget"); // the folder the remote command enters, as its shell reads it
        const QString options
            = "/usr/bin/ssh -o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=15 "
              "-o ServerAliveInterval=15 -o ServerAliveCountMax=4 -p 22";
        QTest::newRow("plain") << "backup.example.net"
                               << "/srv/backups/"
                               << "" << options << "me@backup.example.net:."
                               << "'/srv/backups'";
        QTest::newRow("identity with blank and quote stays one word")
            << "backup.example.net"
            << "/srv/backups"
            << "/home/me/my keys/it's \"id\"" << options + " -i '/home/me/my keys/it''s \"id\"'"
            << "me@backup.example.net:."
            << "'/srv/backups'";
        QTest::newRow("identity kept as stored") << "h"
                                                 << "/b"
                                                 << "~/.ssh/id_ed25519" << options + " -i ~/.ssh/id_ed25519"
                                                 << "me@h:."
                                                 << "'/b'";
        QTest::newRow("IPv6 in brackets in the target") << "::1"
                                                        << "/b"
                                                        << "" << options << "me@[::1]:."
                                                        << "'/b'";
        QTest::newRow("IPv6 stored in brackets") << "[fe80::1]"
                                                 << "/b"
                                                 << "" << options << "me@[fe80::1]:."
                                                 << "'/b'";
        QTest::newRow("home folder path relative") << "h"
                                                   << "~/backups/docs/"
                                                   << "" << options << "me@h:."
                                                   << "'backups/docs'";
        QTest::newRow("quote in the path") << "h"
                                           << "/srv/it's"
                                           << "" << options << "me@h:."
                                           << "'/srv/it'\\''s'";
        QTest::newRow("home folder itself") << "h"
                                            << "~"
                                            << "" << options << "me@h:."
                                            << "'.'";
    }
    void sshArgumentVectors()
    {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, identity);
        QFETCH(QString, sshCommand);
        QFETCH(QString, target);
        QFETCH(QString, remoteTarget);
        Setup setup;
        setup.destination = sshDestination();
        setup.destination.host = host;
        setup.destination.path = path;
        setup.destination.identityFile = identity;

        RunPlan plan = setup.build();
        // The remote command's script is tried against a real server elsewhere; here, what it is given.
        const qsizetype rsyncPath = plan.arguments.size() - 3;
        QVERIFY(plan.arguments[rsyncPath].startsWith("--rsync-path=sh -c '"));
        QVERIFY2(
            plan.arguments[rsyncPath].endsWith("' " + remoteTarget), qPrintable(plan.arguments[rsyncPath]));
        plan.arguments.remove(rsyncPath);
        // rsync writes the folder the remote command entered, and that command names the writer's own folder
        // it holds open as rsync's temporary folder.
        QStringList expected = basic();
        expected.removeIf([](const QString& argument) { return argument.startsWith("--temp-dir="); });
        QCOMPARE(plan.arguments, (expected + QStringList { "-e", sshCommand, setup.source() + "/", target }));
        QVERIFY(plan.isSSH && plan.targetIsRemote);
        QCOMPARE(plan.server.host, host);
        QCOMPARE(plan.server.identityFile, identity);
        QCOMPARE(plan.server.path, plan.targetPath);
        QVERIFY(!QFileInfo::exists(setup.backup()));
    }

    void sshVersionedRunCopiesIntoANewFolderWithoutLinks()
    {
        Setup setup;
        setup.destination = sshDestination();
        setup.destination.modeOverride = BackupMode::versioned;
        const RunPlan plan = setup.build();
        QCOMPARE(plan.snapshotPath, "/srv/backups/2026-12-09_135100");
        // The remote command makes the first free one of a minute's names and has rsync write into it.
        QCOMPARE(plan.arguments.last(), "me@backup.example.net:.");
        QVERIFY(plan.arguments.join(' ').contains("2026-12-09_135100 2026-12-09_135101 2026-12-09_135102 "));
        QVERIFY(plan.arguments.join(' ').contains(" 2026-12-09_135159'"));
        QVERIFY(!plan.arguments.join(' ').contains("--link-dest"));
    }

    // The plan follows the caller's one keyring answer; it never asks the keyring itself.
    void storedPassphraseLetsSshAskOnce()
    {
        Setup setup;
        setup.destination = sshDestination();
        const RunPlan plan = PlanBuilder::build(
            setup.job, setup.destination, setup.settings, now, std::nullopt, std::nullopt, true);
        QVERIFY(plan.usesStoredPassphrase);
        QCOMPARE(plan.arguments.at(plan.arguments.indexOf("-e") + 1),
            "/usr/bin/ssh -o BatchMode=no -o NumberOfPasswordPrompts=1 -o PreferredAuthentications=publickey "
            "-o StrictHostKeyChecking=yes -o ConnectTimeout=15 -o ServerAliveInterval=15 "
            "-o ServerAliveCountMax=4 -p 22");
    }

    void refusals_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("port 0") << 0 << "me"
                                << "/b"
                                << "The port must be between 1 and 65535.";
        QTest::newRow("port 65536") << 65536 << "me"
                                    << "/b"
                                    << "The port must be between 1 and 65535.";
        QTest::newRow("user with blank") << 22 << "m e"
                                         << "/b"
                                         << "The SSH user name is not valid.";
        QTest::newRow("relative path") << 22 << "me"
                                       << "b"
                                       << "Use an absolute remote folder.";
    }
    void refusals()
    {
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QString, message);
        Setup setup;
        setup.destination = sshDestination();
        setup.destination.port = port;
        setup.destination.user = user;
        setup.destination.path = path;
        QCOMPARE(refusal([&] { setup.build(); }), message);
    }

    void localRefusalsComeFromPathValidation()
    {
        Setup setup;
        setup.destination.path = setup.source() + "/inner";
        QCOMPARE(refusal([&] { setup.build(); }), "The source and destination overlap.");
        setup.job.source.path = setup.dir.filePath("gone");
        QCOMPARE(refusal([&] { setup.build(); }), "The source folder is not available.");
    }

    void configuredRsyncIsUsedOnlyWhenExecutable()
    {
        mv::test::TempDir dir;
        mv::AppSettings settings;
        settings.rsyncPath = mv::test::executableScript(dir, "my-rsync", "exit 0");
        QCOMPARE(PlanBuilder::resolveRsyncExecutable(settings), settings.rsyncPath);
        settings.rsyncPath = dir.path(); // a folder is not an executable
        QCOMPARE(PlanBuilder::resolveRsyncExecutable(settings), "/usr/bin/rsync");
        settings.rsyncPath = dir.write("plain", "not executable");
        QCOMPARE(PlanBuilder::resolveRsyncExecutable(settings), "/usr/bin/rsync");
    }
};

QTEST_GUILESS_MAIN(tst_PlanBuilder)
#include "tst_PlanBuilder.moc"

/*
 * Tests SSHCommand against real ssh runs. A local test::SshServer serves folders made in
 * test::TempDir, and each case probes them, creates folders in them or removes partial folders
 * from them through that server, then compares the ProbeResult, FolderCreation or PartialRemoval
 * it gets back. QCoro::waitFor drives each coroutine task to its end, so every check runs in order
 * inside its slot. Cases that need a read-only filesystem mount a tmpfs, which needs the private
 * mount namespace that main enters before Qt starts; without that namespace those cases skip.
 * quotedRemotePath, baseArguments and runProcess's limits on time, children and environment are
 * checked without a server.
 */
#include "engine/place/SSHCommand.h"
#include "model/KeychainService.h"
#include "platform/Executables.h"
#include "support/BuiltPrograms.h"
#include "support/HeldCommand.h"
#include "support/KnownHosts.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/SshServer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// The whole probe message when ssh connected but the folder failed the check; cases match it
// exactly or as a prefix.
const QString missingText = QStringLiteral(
    "Connected, but the folder is missing or not writable. Create it first or choose another folder.\n");
// Only the start of the message: the cases check that ssh's own error text follows it.
const QString unreachableText
    = QStringLiteral("Could not connect. Check the host, the key and that the host key is in known_hosts.\n");

// Passes 20s to SSHCommand::probe and blocks until the task finishes, so a case reads the result
// as a plain value.
SSHCommand::ProbeResult probe(const BackupDestination& destination)
{
    return QCoro::waitFor(SSHCommand::probe(destination, 20s));
}

// A passphrase in the real keyring for the test's life.
struct StoredPassphrase {
    // Kept so the destructor deletes the same keyring entry that the constructor saved.
    QUuid destination;
    StoredPassphrase(const QString& passphrase, const QUuid& id)
        : destination(id)
    {
        // qFatal ends the whole test run, because the passphrase cases mean nothing without a
        // working keyring.
        if (!KeychainService::savePassphrase(passphrase, id))
            qFatal("the keyring did not store the passphrase");
    }
    ~StoredPassphrase() { KeychainService::deletePassphrase(destination); }
};

// Reads the known_hosts file that test::KnownHostsEntry names, so a case can see which host lines
// ssh added.
QByteArray knownHosts()
{
    return test::TempDir::read(test::KnownHostsEntry::filePath());
}

} // namespace

namespace mv::SSHCommand {
// Declared in SSHCommand's namespace so that QCOMPARE finds these overloads by argument-dependent
// lookup and prints both sides when a comparison fails; flags print as 0 or 1.
char* toString(const ProbeResult& result)
{
    return QTest::toString(QStringLiteral("{connected %1, exists %2, writable %3, \"%4\"}")
                               .arg(int(result.connected))
                               .arg(int(result.folderExists))
                               .arg(int(result.writable))
                               .arg(result.message));
}
char* toString(const ProcessResult& result)
{
    return QTest::toString(QStringLiteral("{%1, \"%2\"}").arg(result.exitStatus).arg(result.output));
}
} // namespace mv::SSHCommand

class TestSSHCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any case and sets up the askpass program from this build for the tests.
    void initTestCase() { test::useBuiltAskpass(); }

    void quotesRemotePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        // A single quote closes the quoted word, is escaped and then reopens it, so it's becomes
        // 'it'\''s'.
        QTest::newRow("quote") << "/backups/it's"
                               << R"('/backups/it'\''s')";
        // Only the leading ~/ stays unquoted, so the remote shell still expands it to the login
        // user's home.
        QTest::newRow("home folder") << "~/backups"
                                     << "~/'backups'";
        QTest::newRow("home itself") << "~"
                                     << "~";
        // ~bob is quoted whole, so the remote shell never expands it to another user's home.
        QTest::newRow("other user's home stays literal") << "~bob/x"
                                                         << "'~bob/x'";
        // Inside single quotes, blanks, $( ) and backquotes are plain characters to the remote
        // shell.
        QTest::newRow("shell words") << "/a b/$(rm -rf x);`y`"
                                     << "'/a b/$(rm -rf x);`y`'";
    }
    void quotesRemotePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(SSHCommand::quotedRemotePath(path), quoted);
    }

    void baseArgumentsKeepHostKeysStrict()
    {
        BackupDestination destination;
        destination.user = QStringLiteral("ann");
        destination.host = QStringLiteral("nas.local");
        destination.port = 2222;
        destination.identityFile = QStringLiteral("~/keys/id ed25519");
        // Both calls keep StrictHostKeyChecking=yes, and the user@host word comes last in each.
        QCOMPARE(SSHCommand::baseArguments(destination),
            QStringList({ "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o", "ConnectTimeout=10",
                "-p", "2222", "-i", "~/keys/id ed25519", "ann@nas.local" }));
        // With no identity file, -i is left out. The second argument true switches BatchMode off
        // and allows one publickey prompt, which the stored passphrase can answer.
        destination.identityFile.clear();
        QCOMPARE(SSHCommand::baseArguments(destination, true),
            QStringList({ "-o", "BatchMode=no", "-o", "NumberOfPasswordPrompts=1", "-o",
                "PreferredAuthentications=publickey", "-o", "StrictHostKeyChecking=yes", "-o",
                "ConnectTimeout=10", "-p", "2222", "ann@nas.local" }));
    }

    void probesFolders_data()
    {
        // A probed path can differ from the folder that was made: "it's mine/" probes the same
        // folder with a trailing slash, and the "missing" row makes nothing and probes "gone".
        QTest::addColumn<QString>("folder"); // made on the server unless empty
        QTest::addColumn<QString>("probed");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<SSHCommand::ProbeResult>("expected");
        const SSHCommand::ProbeResult success { true, true, true,
            QStringLiteral("Connected. The folder is writable.") };
        const SSHCommand::ProbeResult refused { true, false, false, missingText };
        QTest::newRow("writable") << "backups"
                                  << "backups" << false << success;
        QTest::newRow("quote and blank") << "it's mine"
                                         << "it's mine/" << false << success;
        QTest::newRow("missing") << ""
                                 << "gone" << false << refused;
        QTest::newRow("not writable") << "backups"
                                      << "backups" << true << refused;
    }
    void probesFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, probed);
        QFETCH(bool, readOnly);
        QFETCH(SSHCommand::ProbeResult, expected);
        // Read-only rows need a tmpfs mount, which only works inside the private mount namespace.
        if (readOnly && !test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");

        const test::TempDir remote;
        std::optional<test::Mount> mount;
        // The order matters: the tmpfs is mounted first, the folder is made inside it, and only
        // then is it remounted read-only. The folder therefore exists but cannot be written, which
        // gives the same refusal as a missing folder.
        if (readOnly)
            mount.emplace(test::Mount::tmpfs(remote.path()));
        if (!folder.isEmpty())
            remote.mkdir(folder);
        if (mount)
            mount->remountReadOnly();
        // The server starts only once the folders on disk are ready.
        const test::SshServer server;
        QCOMPARE(probe(server.destination(remote.filePath(probed))), expected);
    }

    // The connection test runs the command a run sends, in its probe's form, and fails where a run would,
    // saying why: at the folder's name, where others may put folders, stands another user's folder.
    void probeFailsWhereARunWould()
    {
        const test::TempDir remote;
        const QString shared = remote.mkdir("shared");
        // Everyone may read, write and enter both folders; the macro below then hands backups to
        // the other test user.
        QVERIFY(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
        const QString folder = remote.mkdir("shared/backups");
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        MV_GIVE_TO_OTHER_USER(folder);
        const test::SshServer server;

        const SSHCommand::ProbeResult result = probe(server.destination(folder));

        // The ssh connection succeeds; the refusal comes from the folder check, and its reason
        // ends the message.
        QVERIFY(result.connected && !result.writable);
        QVERIFY2(result.message.endsWith(QStringLiteral(
                     "rsync: the folder %1 is nobody's, not yours, where others may put folders; "
                     "nothing was written")
                                             .arg(folder)),
            qPrintable(result.message));
    }

    void probeHomeFolder()
    {
        const test::SshServer server;
        // "~" is passed unquoted, so the server's shell resolves it to the home of the login user.
        const SSHCommand::ProbeResult result = probe(server.destination(QStringLiteral("~")));
        QVERIFY2(result.writable, qPrintable(result.message));
    }

    void unknownHostKeyIsNeverAccepted()
    {
        // This server's host key is not in known_hosts, so StrictHostKeyChecking=yes makes ssh
        // refuse it.
        const test::SshServer server({ .trustHostKey = false, .banner = {} });
        const test::TempDir remote;
        const SSHCommand::ProbeResult result = probe(server.destination(remote.path()));
        QVERIFY(!result.connected && !result.folderExists && !result.writable);
        QVERIFY2(result.message.startsWith(unreachableText), qPrintable(result.message));
        QVERIFY2(result.message.endsWith(QStringLiteral("Host key verification failed.")),
            qPrintable(result.message));
        // ssh ends its lines with CRLF; a message keeps none of the carriage returns.
        QVERIFY2(
            result.message.contains(u'\n') && !result.message.contains(u'\r'), qPrintable(result.message));
        // Other tests may be adding their own servers meanwhile: only this server's line matters.
        QVERIFY(!knownHosts().contains(QStringLiteral("[127.0.0.1]:%1 ").arg(server.port()).toUtf8()));
    }

    void refusesInvalidDetailsWithoutConnecting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("creationText");
        // createFolder tells a bad path from bad login details, while probe gives the same message
        // for both.
        const QString badPath = QStringLiteral("The remote folder is not valid.");
        const QString badLogin = QStringLiteral("The server details are not valid.");
        QTest::newRow("relative path") << "backups"
                                       << "127.0.0.1"
                                       << "ann" << badPath;
        // A line feed could split the remote command into two lines for the remote shell.
        QTest::newRow("line feed in path") << "/a\nb"
                                           << "127.0.0.1"
                                           << "ann" << badPath;
        // A host or user that starts with '-' would be read by ssh as an option, so it must be
        // refused before ssh starts.
        QTest::newRow("option as host") << "/backups"
                                        << "-oProxyCommand=x"
                                        << "ann" << badLogin;
        QTest::newRow("option as user") << "/backups"
                                        << "127.0.0.1"
                                        << "-oProxyCommand=touch /tmp/x" << badLogin;
        QTest::newRow("blank in user") << "/backups"
                                       << "127.0.0.1"
                                       << "a b" << badLogin;
    }
    void refusesInvalidDetailsWithoutConnecting()
    {
        QFETCH(QString, path);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, creationText);
        BackupDestination destination;
        destination.kind = DestinationKind::ssh;
        destination.path = path;
        destination.host = host;
        destination.user = user;
        destination.port = 1; // nothing listens: a connection attempt would show as "Could not connect"
        QCOMPARE(probe(destination),
            SSHCommand::ProbeResult(
                { false, false, false, QStringLiteral("The server details are not valid.") }));
        QCOMPARE(QCoro::waitFor(SSHCommand::createFolder(destination)),
            SSHCommand::FolderCreation({ false, creationText }));
    }

    void createsFolders_data()
    {
        QTest::addColumn<bool>("inHome");
        QTest::addColumn<QString>("relative");
        QTest::newRow("absolute with quote") << false << "it's here/nested";
        QTest::newRow("home relative") << true << "it's here/nested";
    }
    void createsFolders()
    {
        QFETCH(bool, inHome);
        QFETCH(QString, relative);
        const test::TempDir remote;
        // A fresh UUID keeps each run's folder apart from those of other runs that share the same
        // home.
        const QString top
            = QStringLiteral("marrowvale-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString home = test::SshServer::home();
        // requested is the path the destination holds, and created is where the folder must then
        // appear on disk; in the home row, ~/ maps to SshServer::home().
        const QString requested
            = (inHome ? QStringLiteral("~/") : remote.path() + u'/') + top + u'/' + relative;
        const QString created = (inHome ? home : remote.path()) + u'/' + top + u'/' + relative;
        // Runs when the scope ends, even when a QCOMPARE returns early, and removes the folder
        // left under the real home.
        const auto cleanUp = qScopeGuard([&] { QDir(home + u'/' + top).removeRecursively(); });

        const test::SshServer server;
        const SSHCommand::FolderCreation result
            = QCoro::waitFor(SSHCommand::createFolder(server.destination(requested)));
        // A created folder reports the MV_OK marker as its output.
        QCOMPARE(result, SSHCommand::FolderCreation({ true, QStringLiteral("MV_OK") }));
        QVERIFY2(QFileInfo(created).isDir(), qPrintable(created));
        // The folder that was just made must also pass the same check a run would make.
        QCOMPARE(probe(server.destination(requested)).writable, true);
    }

    void folderCreationFailureKeepsSshOutput()
    {
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempDir remote;
        test::Mount mount = test::Mount::tmpfs(remote.path());
        // The mount is read-only from the start, so the remote mkdir fails.
        mount.remountReadOnly();
        const test::SshServer server;
        const SSHCommand::FolderCreation result
            = QCoro::waitFor(SSHCommand::createFolder(server.destination(remote.filePath("new"))));
        QVERIFY(!result.created);
        // The failure keeps ssh's output, which ends with the filesystem's own error text.
        QVERIFY2(result.output.endsWith(QStringLiteral("Read-only file system")), qPrintable(result.output));
    }

    // After a run that ran out of space the partial folders go, but what stands at a partial folder's place
    // and is no real folder (a link someone put there) was never the program's: nothing is removed through
    // it.
    void partialRemovalNeverFollowsALink()
    {
        const test::TempDir remote;
        const QString documents = remote.mkdir(QStringLiteral("Documents"));
        remote.write(QStringLiteral("Documents/letter.txt"), "keep me");
        remote.write(QStringLiteral("Documents/.hidden"), "keep me too");
        // backup/.rsync-partial is a symbolic link to Documents, and a real partial folder sits
        // under backup/deep.
        const QString linked = remote.mkdir(QStringLiteral("backup")) + QStringLiteral("/.rsync-partial");
        QVERIFY(QFile::link(documents, linked));
        remote.write(QStringLiteral("backup/deep/.rsync-partial/big.bin"), "unfinished");

        const test::SshServer server;
        const SSHCommand::PartialRemoval removal = QCoro::waitFor(
            SSHCommand::removePartialFolders(server.destination(remote.filePath(QStringLiteral("backup"))),
                { linked, remote.filePath(QStringLiteral("backup/deep/.rsync-partial")) }));

        // The removal still reports success: the link is left alone, not counted as a failure.
        QVERIFY2(removal.removed, qPrintable(removal.output));
        QCOMPARE(test::TempDir::read(documents + QStringLiteral("/letter.txt")), QByteArray("keep me"));
        QCOMPARE(test::TempDir::read(documents + QStringLiteral("/.hidden")), QByteArray("keep me too"));
        // The link itself stays, and what it points to keeps its files.
        QVERIFY(QFileInfo(linked).isSymLink());
        QVERIFY(!QFileInfo::exists(remote.filePath(QStringLiteral("backup/deep/.rsync-partial"))));
    }

    // The partial folder swapped for a link to a folder of the person's as its removal runs (a stand-in for
    // rm on the server's PATH holds it at the first unfinished copy): what goes is the unfinished copy in the
    // folder the command entered, never her file of the same name through the link.
    void partialRemovalNeverFollowsASwap()
    {
        const test::TempDir remote;
        const QString documents = remote.mkdir(QStringLiteral("Documents"));
        remote.write(QStringLiteral("Documents/big.bin"), "hers");
        const QString partial = remote.filePath(QStringLiteral("backup/.rsync-partial"));
        remote.write(QStringLiteral("backup/.rsync-partial/big.bin"), "unfinished");
        // test::HeldCommand wraps rm, and its folder comes first on the server's PATH; it stops at
        // big.bin until release() is called.
        const test::HeldCommand rm(QStringLiteral("rm"), QStringLiteral("big.bin"));
        const test::SshServer server({ .trustHostKey = true, .banner = {}, .pathFirst = rm.folder() });

        auto removing = SSHCommand::removePartialFolders(
            server.destination(remote.filePath(QStringLiteral("backup"))), { partial });
        // Waits up to 60 s for rm to be held or for the removal to end. If the removal ends
        // without ever reaching the held rm, the swap is skipped and only the final checks run.
        QTRY_VERIFY_WITH_TIMEOUT(rm.isHeld() || removing.isReady(), 60000);
        if (rm.isHeld()) {
            // While rm is held, the real partial folder is moved aside and a link to Documents
            // takes its name.
            QVERIFY(QDir().rename(partial, partial + QStringLiteral(".aside")));
            QVERIFY(QFile::link(documents, partial));
        }
        rm.release();
        const SSHCommand::PartialRemoval removal = QCoro::waitFor(std::move(removing));

        QVERIFY2(removal.removed, qPrintable(removal.output));
        QCOMPARE(test::TempDir::read(documents + QStringLiteral("/big.bin")), QByteArray("hers"));
        // The unfinished copy inside the folder the command had entered, now at .aside, is the one
        // that was removed.
        QVERIFY(!QFileInfo::exists(partial + QStringLiteral(".aside/big.bin")));
    }

    void protectedKeyUsesStoredPassphrase()
    {
        test::SshServer server;
        const test::TempDir remote;
        BackupDestination destination = server.destination(remote.path());
        // addProtectedKey returns the path of a key locked with this passphrase, which the
        // destination then uses.
        destination.identityFile = server.addProtectedKey(QStringLiteral("correct horse"));

        // Without a stored passphrase ssh never asks for one.
        SSHCommand::ProbeResult result = probe(destination);
        QVERIFY2(!result.connected && result.message.contains(QStringLiteral("Permission denied")),
            qPrintable(result.message));
        {
            // The inner block deletes the wrong passphrase before the right one is saved under the
            // same destination id.
            const StoredPassphrase stored(QStringLiteral("wrong horse"), destination.id);
            result = probe(destination);
            QVERIFY2(!result.connected, qPrintable(result.message));
        }
        const StoredPassphrase stored(QStringLiteral("correct horse"), destination.id);
        result = probe(destination);
        // The server's log is added to the failure text, so a refused key shows the server's side
        // too.
        QVERIFY2(result.writable, qPrintable(result.message + QString::fromUtf8(server.log())));
        // createFolder also authenticates with the stored passphrase.
        QCOMPARE(QCoro::waitFor(SSHCommand::createFolder(destination)).created, true);
    }

    void markerInBannerIsNotSuccess()
    {
        // The banner carries the MV_OK marker before any command runs.
        const test::SshServer server({ .trustHostKey = true, .banner = "Welcome\nMV_OK\n" });
        const test::TempDir remote;
        // The probed folder does not exist, so success could only come from the marker in the
        // banner.
        const SSHCommand::ProbeResult result = probe(server.destination(remote.filePath("missing")));
        QCOMPARE(result.connected, true);
        QCOMPARE(result.writable, false);
        QVERIFY2(result.message.startsWith(missingText), qPrintable(result.message));
        // The marker the command itself prints still counts, so folder creation succeeds with the
        // same banner.
        QCOMPARE(QCoro::waitFor(SSHCommand::createFolder(server.destination(remote.filePath("new")))).created,
            true);
    }

    void longBannerDoesNotStall()
    {
        QByteArray banner;
        // Repeats the line until the banner reaches at least 100 KiB.
        while (banner.size() < 100 * 1024)
            banner += "This server is monitored. Unauthorised access is prohibited and will be prosecuted.\n";
        const test::SshServer server({ .trustHostKey = true, .banner = banner });
        const test::TempDir remote;
        // A probe stalled on the banner would reach its deadline and be killed, never answer writable; how
        // long it took depends on the machine.
        const SSHCommand::ProbeResult result = probe(server.destination(remote.path()));
        // Only the last 300 characters are shown, because the message may carry the banner.
        QVERIFY2(result.writable, qPrintable(result.message.right(300)));
    }

    void runProcessBoundsChildren_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("output");
        QTest::newRow("lingering grandchild")
            << "/bin/sh" << QStringList { "-c", "sleep 10 & echo MV_OK" } << 20000 << 0 << "MV_OK\n";
        QTest::newRow("ends at the deadline")
            << "/bin/sh" << QStringList { "-c", "echo started; exec sleep 30" } << 300 << 128 + SIGTERM
            << "started\n";
        // setsid puts the sleep in its own session, outside the group that was signalled; it keeps
        // the output pipe open, but the wait still ends at the deadline.
        QTest::newRow("grandchild of its own session holds the pipe past the deadline")
            << "/bin/sh" << QStringList { "-c", "setsid sleep 8 & echo started; exec sleep 30" } << 300
            << 128 + SIGTERM << "started\n";
        // A program that cannot start gives exit status -1, with the system's error text as
        // output.
        QTest::newRow("launch failure")
            << "/nonexistent/ssh" << QStringList() << 20000 << -1 << "No such file or directory";
    }
    void runProcessBoundsChildren()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(int, timeoutMs);
        QFETCH(int, exitStatus);
        QFETCH(QString, output);
        QElapsedTimer timer;
        timer.start();
        const SSHCommand::ProcessResult result = QCoro::waitFor(
            SSHCommand::runProcess(executable, arguments, std::chrono::milliseconds(timeoutMs)));
        QCOMPARE(result, SSHCommand::ProcessResult({ exitStatus, output }));
        // Every row, including those with 8 s and 10 s sleeps, must end within 5 s.
        QVERIFY2(timer.elapsed() < 5000, "the wait was not bounded");
    }

    void runProcessEnvironmentIsExactlyAskpass()
    {
        const SSHCommand::ProcessResult result = QCoro::waitFor(SSHCommand::runProcess(
            QStringLiteral("/usr/bin/env"), {}, 5s, { { QStringLiteral("EXTRA"), QStringLiteral("1") } }));
        // Sorting the lines makes env's print order irrelevant to the comparison.
        QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        // Besides the extra variable, the child sees only a fixed PATH and the askpass settings;
        // nothing is taken from the test's own environment.
        QCOMPARE(lines,
            QStringList({ "EXTRA=1", "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                "SSH_ASKPASS=" + askpassExecutablePath(), "SSH_ASKPASS_REQUIRE=force" }));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists, so every thread and child sees the test's mounts.
    test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestSSHCommand test;
    // Runs every slot in order and returns nonzero when any case fails.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SSHCommand.moc"

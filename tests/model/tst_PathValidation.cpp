/*
 * Tests what PathValidation accepts and refuses, and the exact message and optional recovery
 * sentence of each refusal. It also tests normalize, normalizeRemotePath, overlaps and pathWithin,
 * and the error thrown by DirectoryTools::createDirectoryIfNeeded. initTestCase builds one fixture
 * in m_dir, which later rows reach by path: a folder, a file, a private folder the ordinary user
 * cannot read, and a link to the folder. Each data row stores a Check callable instead of a
 * result, so the call runs only in the test function. That order matters because two rows switch
 * the process's user ids, which the test function may first skip.
 */
#include "model/BackupDestination.h"
#include "model/DirectoryTools.h"
#include "model/PathValidation.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <unistd.h>

using namespace mv;
using Check = std::function<std::optional<PathValidationError>()>;
// Registering Check and std::optional<QString> lets them be column types in the data tables.
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs a check with the real and effective user of "nobody", so permission answers are those of an ordinary
// user even though the tests run as root. Only root can: an ordinary user owns the folders the check reads.
bool canBecomeAnotherUser()
{
    // Effective id 0 is root, the only user whose setresuid calls can switch to another user and
    // then back.
    return ::geteuid() == 0;
}

// Gives real and effective ids to the ordinary user but keeps the saved id at 0, which is what
// lets the second setresuid return to root. Any later row runs under whatever ids this leaves, so
// a failed switch aborts the whole run.
std::optional<PathValidationError> asOrdinaryUser(const Check& check)
{
    if (::setresuid(65534, 65534, 0) != 0)
        qFatal("cannot become an ordinary user");
    auto result = check();
    if (::setresuid(0, 0, 0) != 0)
        qFatal("cannot become root again");
    return result;
}

// Name, user, host and port are the same in every row, and only kind and path vary. Row 16's
// recovery text "Reconnect Travel Disk and try again." takes the name from here.
BackupDestination destination(DestinationKind kind, const QString& path = {})
{
    BackupDestination value;
    value.name = QStringLiteral("Travel Disk");
    value.kind = kind;
    value.path = path;
    value.user = QStringLiteral("backup");
    value.host = QStringLiteral("nas.local");
    value.port = 22;
    return value;
}

// Starts from an SSH destination that acceptedInput accepts unchanged, so each row's change alone
// decides the answer.
BackupDestination ssh(const std::function<void(BackupDestination&)>& change)
{
    BackupDestination value = destination(DestinationKind::ssh, QStringLiteral("/backups"));
    change(value);
    return value;
}

} // namespace

// The fixture members are filled once in initTestCase and read by the lambdas of the data rows
// through this.
class tst_PathValidation : public QObject {
    Q_OBJECT

    test::TempDir m_dir;
    // A folder that the ordinary user can enter, but that row 21 needs to be unwritable for that
    // user.
    QString m_folder;
    QString m_file;
    // Has only execute bits for group and others, so row 04's read check fails for the ordinary
    // user.
    QString m_private;

private Q_SLOTS:
    // QtTest runs initTestCase before any data function, so the paths are set before rows are
    // built.
    void initTestCase()
    {
        // An ordinary user must be able to reach the fixture, but not read or write `private`. Group and
        // others get the same bits: the ordinary user keeps root's group.
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        // Execute bits alone let the ordinary user pass through a folder without listing or
        // reading it.
        const auto reachable = QFileDevice::ExeGroup | QFileDevice::ExeOther;
        const auto readable = reachable | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // m_dir gets read and execute for group and others, so the ordinary user can reach
        // m_folder and m_file inside it.
        QFile::setPermissions(m_dir.path(), owner | readable);
        m_folder = m_dir.mkdir("folder");
        m_file = m_dir.write("file.txt", "x");
        m_private = m_dir.mkdir("private");
        // The normalize row that resolves a link below a missing tail uses this link.
        QVERIFY(QFile::link(m_folder, m_dir.filePath("link")));
        QFile::setPermissions(m_private, owner | reachable);
    }

    // Every message and recovery sentence, in the order the validators check them.
    void messagesInOrder_data()
    {
        QTest::addColumn<Check>("check");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery"); // a null text: no recovery

        // A null QString is not an empty one, and messagesInOrder uses isNull to tell "no recovery
        // expected" from an empty recovery.
        const QString none;
        // This path under m_dir is never created, which gives rows 02, 16 and 18 a path that
        // surely does not exist.
        const QString missing = m_dir.filePath("missing");
        // The number in a row name is its place in the validators' order, and rows sharing a
        // number reach the same message with different input.
        QTest::newRow("01 source empty")
            << Check([] { return PathValidation::validateSource("  \n"); }) << "Choose a source folder."
            << "The backup needs a folder to read.";
        QTest::newRow("02 source missing") << Check([=] { return PathValidation::validateSource(missing); })
                                           << "The source folder is not available."
                                           << "Reconnect the drive or choose another folder.";
        QTest::newRow("03 source is a file")
            << Check([this] { return PathValidation::validateSource(m_file); })
            << "The source is a file, not a folder."
            << "Choose a folder instead.";
        // The outer lambda only wraps the call, so the id switch happens when the check runs, not
        // when the row is built.
        QTest::newRow("04 source unreadable") << Check([this] {
            return asOrdinaryUser([this] { return PathValidation::validateSource(m_private); });
        }) << "Marrowvale cannot read this folder."
                                              << "Check the folder permissions, or choose a folder you own.";
        QTest::newRow("05 destination empty")
            << Check([this] { return PathValidation::validateLocalDestination(m_folder, " "); })
            << "Choose a destination folder." << none;
        // A whole network destination with an empty path gives the same message as
        // validateLocalDestination does.
        QTest::newRow("05 destination empty, whole destination") << Check([] {
            return PathValidation::validateDestination(destination(DestinationKind::network, ""));
        }) << "Choose a destination folder." << none;
        // Refused with an empty source, so the whole-disk check does not wait for a source.
        QTest::newRow("06 whole disk, even without a source")
            << Check([] { return PathValidation::validateLocalDestination("", "/"); })
            << "The whole disk cannot be a backup destination." << none;
        // m_folder + "/./" normalizes to m_folder, so sameness is judged after normalizing.
        QTest::newRow("07 same folder")
            << Check([this] { return PathValidation::validateLocalDestination(m_folder, m_folder + "/./"); })
            << "The source and destination are the same folder."
            << "Choose a folder outside the source.";
        QTest::newRow("08 overlap") << Check([this] {
            return PathValidation::validateLocalDestination(m_folder, m_folder + "/backup");
        }) << "The source and destination overlap."
                                    << "Keep the backup destination outside the source folder, and the "
                                       "source outside the destination.";
        QTest::newRow("09 remote path empty")
            << Check([] { return PathValidation::validateRemotePath(" \t"); })
            << "Enter a folder on the server." << none;
        QTest::newRow("10 remote path with a line feed")
            << Check([] { return PathValidation::validateRemotePath("/backups\nrm"); })
            << "The remote folder contains an invalid character." << none;
        QTest::newRow("10 remote path with a NUL")
            << Check([] { return PathValidation::validateRemotePath(QString("/a") + QChar(0) + "b"); })
            << "The remote folder contains an invalid character." << none;
        QTest::newRow("11 relative remote path")
            << Check([] { return PathValidation::validateRemotePath("backups"); })
            << "Use an absolute remote folder."
            << "For example /backups/documents or ~/backups/documents.";
        QTest::newRow("12 user with a blank")
            << Check([] { return PathValidation::validateSSHUser("back up"); })
            << "The SSH user name is not valid." << none;
        QTest::newRow("12 user with an at sign")
            << Check([] { return PathValidation::validateSSHUser("a@b"); })
            << "The SSH user name is not valid." << none;
        QTest::newRow("12 user empty") << Check([] { return PathValidation::validateSSHUser(""); })
                                       << "The SSH user name is not valid." << none;
        QTest::newRow("12 user ending in a line feed")
            << Check([] { return PathValidation::validateSSHUser("backup\n"); })
            << "The SSH user name is not valid." << none;
        // A user name that begins with a hyphen is refused along with blanks, @, line feeds and
        // empty names.
        QTest::newRow("12 user that ssh would read as an option")
            << Check([] { return PathValidation::validateSSHUser("-oProxyCommand=x"); })
            << "The SSH user name is not valid." << none;
        QTest::newRow("13 host empty") << Check([] { return PathValidation::validateSSHHost(" \n"); })
                                       << "Enter the server name or address." << none;
        QTest::newRow("14 host with a blank inside")
            << Check([] { return PathValidation::validateSSHHost("nas local"); })
            << "The server name contains unsupported characters." << none;
        // A leading hyphen gets its own message, not the unsupported-characters message of row 14.
        QTest::newRow("15 host with a leading hyphen")
            << Check([] { return PathValidation::validateSSHHost("-nas"); })
            << "The server name is not valid." << none;
        // The parent of this local path is missing, and the answer is a drive that is unavailable,
        // not a folder to create; compare "new folder under an existing parent".
        QTest::newRow("16 drive not mounted") << Check([=] {
            return PathValidation::validateDestination(
                destination(DestinationKind::local, missing + "/Backups"));
        }) << "The destination drive is not available."
                                              << "Reconnect Travel Disk and try again.";
        // Rows 17 test both ends just outside the range, and acceptedInput accepts ports 1 and
        // 65535.
        QTest::newRow("17 port 0") << Check(
            [] { return PathValidation::validateDestination(ssh([](auto& d) { d.port = 0; })); })
                                   << "The port must be between 1 and 65535." << none;
        QTest::newRow("17 port 65536")
            << Check([] { return PathValidation::validateDestination(ssh([](auto& d) { d.port = 65536; })); })
            << "The port must be between 1 and 65535." << none;
        // missing is captured by value twice, so the inner change lambda still holds the path when
        // the row finally runs.
        QTest::newRow("18 identity file missing")
            << Check([=] {
                   return PathValidation::validateDestination(
                       ssh([=](auto& d) { d.identityFile = missing; }));
               })
            << "The SSH identity file was not found."
            << "Choose the private key again, for example ~/.ssh/id_ed25519.";
        QTest::newRow("19 Google Drive folder name blank") << Check([] {
            auto drive = destination(DestinationKind::googleDrive);
            drive.googleFolderName = " \n";
            return PathValidation::validateDestination(drive);
        }) << "Choose a Google Drive folder name." << none;
        QTest::newRow("20 destination is a file") << Check([this] {
            return PathValidation::validateDestination(destination(DestinationKind::local, m_file));
        }) << "The destination is a file, not a folder."
                                                  << none;
        // Root could write to m_folder, so the read-only answer appears only when the check runs
        // as the ordinary user.
        QTest::newRow("21 destination read only")
            << Check([this] {
                   return asOrdinaryUser([this] {
                       return PathValidation::validateDestination(
                           destination(DestinationKind::local, m_folder));
                   });
               })
            << "The destination folder is read only."
            << "Choose another folder or change its permissions in your file manager.";
        // createDirectoryIfNeeded reports by throwing PathValidationError; catching it turns the
        // throw into the optional that Check returns.
        QTest::newRow("22 folder creation blocked by a file") << Check(
            [this]() -> std::optional<PathValidationError> {
                try {
                    DirectoryTools::createDirectoryIfNeeded(m_file);
                } catch (const PathValidationError& error) {
                    return error;
                }
                return std::nullopt;
            }) << "The destination path exists as a file." << none;
    }

    // QTEST_GUILESS_MAIN runs the tests without a GUI application.
    void messagesInOrder()
    {
        QFETCH(Check, check);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        // The rows that ask as another user ("unreadable", "read only").
        const QByteArray row = QTest::currentDataTag();
        // The skip must come before check() runs, because these rows call setresuid, and outside
        // root that fails and aborts the whole run.
        if ((row.contains("unreadable") || row.contains("read only")) && !canBecomeAnotherUser())
            QSKIP("reading as another user needs root");
        const auto error = check();
        QVERIFY(error);
        QCOMPARE(error->message, message);
        // description() is expected to give back the message text alone, without the recovery.
        QCOMPARE(error->description(), message);
        // A recovery must be present exactly when the column holds a non-null text, and then its
        // text must match.
        QCOMPARE(error->recovery.has_value(), !recovery.isNull());
        QCOMPARE(error->recovery.value_or(QString()), recovery);
    }

    // A destination reports only its first problem: the user before the host, the port and the path.
    void destinationReportsItsFirstProblem()
    {
        // All four fields are wrong here, and the answer names only the user, which shows that the
        // user is checked first.
        const auto error = PathValidation::validateDestination(ssh([](auto& d) {
            d.user = "-x";
            d.host = "-y";
            d.port = 0;
            d.path = "relative";
        }));
        QVERIFY(error);
        QCOMPARE(error->message, "The SSH user name is not valid.");
    }

    void acceptedInput_data()
    {
        QTest::addColumn<Check>("check");
        // The leading blanks are trimmed, and the root folder that remains counts as absolute.
        QTest::newRow("remote blanks then slash")
            << Check([] { return PathValidation::validateRemotePath("   /"); });
        QTest::newRow("remote home folder")
            << Check([] { return PathValidation::validateRemotePath("~/backups"); });
        QTest::newRow("user of letters, digits, dots, hyphens, underscores")
            << Check([] { return PathValidation::validateSSHUser("a.b-c_9"); });
        // A bracketed IPv6 address with blanks around it passes the host check.
        QTest::newRow("IPv6 host in brackets")
            << Check([] { return PathValidation::validateSSHHost(" [::1] "); });
        QTest::newRow("port 1") << Check(
            [] { return PathValidation::validateDestination(ssh([](auto& d) { d.port = 1; })); });
        QTest::newRow("port 65535") << Check(
            [] { return PathValidation::validateDestination(ssh([](auto& d) { d.port = 65535; })); });
        QTest::newRow("ssh without identity file")
            << Check([] { return PathValidation::validateDestination(ssh([](auto&) {})); });
        // With a Google Drive destination, a relative path with a line feed is never checked; only
        // the folder name is.
        QTest::newRow("Google Drive ignores the path") << Check([] {
            auto drive = destination(DestinationKind::googleDrive, "relative/\n");
            drive.googleFolderName = "Backups";
            return PathValidation::validateDestination(drive);
        });
        // The parent m_folder exists, so a missing last folder is accepted as one to create later.
        QTest::newRow("new folder under an existing parent") << Check([this] {
            return PathValidation::validateDestination(
                destination(DestinationKind::local, m_folder + "/new"));
        });
        // m_folder-backup only shares a prefix of letters with m_folder; overlap is judged by
        // whole path parts.
        QTest::newRow("sibling with a longer name") << Check(
            [this] { return PathValidation::validateLocalDestination(m_folder, m_folder + "-backup"); });
        // With no source there is nothing to overlap, so only the destination's own checks apply.
        QTest::newRow("empty source")
            << Check([this] { return PathValidation::validateLocalDestination("", m_folder); });
    }

    void acceptedInput()
    {
        QFETCH(Check, check);
        const auto error = check();
        // On failure, the unexpected error's message is printed beside the row name.
        QVERIFY2(!error, qPrintable(error ? error->message : QString()));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("tilde and trailing slash") << "~/Documents/" << home + "/Documents";
        QTest::newRow("blanks around") << "  /tmp/a/b \n"
                                       << "/tmp/a/b";
        // A tilde counts only as the first character; after the trim, "~/x" is a relative path and
        // resolves against the current folder, giving currentPath + "/~/x".
        QTest::newRow("tilde after a blank stays") << " ~/x" << QDir::currentPath() + "/~/x";
        QTest::newRow("dot and dot-dot") << "/tmp/a/./b/../c"
                                         << "/tmp/a/c";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("blank") << " \t\n"
                               << "";
        // link/x/ becomes m_folder/x: the link is resolved even though x does not exist.
        QTest::newRow("link resolved below a missing tail") << m_dir.filePath("link/x/") << m_folder + "/x";
    }

    void normalize()
    {
        // QFile::link fails when the link already exists, so an existing symlink is accepted too.
        QVERIFY(
            QFile::link(m_folder, m_dir.filePath("link")) || QFileInfo(m_dir.filePath("link")).isSymLink());
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PathValidation::normalize(input), expected);
    }

    void normalizeRemotePath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slashes kept to one") << "//"
                                             << "/";
        QTest::newRow("trailing slashes") << " /a/b/// "
                                          << "/a/b";
        // Unlike normalize, the tilde is left for the server to expand, and only the trailing
        // slash goes.
        QTest::newRow("no tilde expansion") << "~/x/"
                                            << "~/x";
    }

    void normalizeRemotePath()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PathValidation::normalizeRemotePath(input), expected);
    }

    // overlaps is expected to hold in both directions, and paths are normalized before they are
    // compared.
    void overlaps_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("expected");
        QTest::newRow("folder and sub-folder") << "/data/a"
                                               << "/data/a/b" << true;
        QTest::newRow("sub-folder and folder") << "/data/a/b"
                                               << "/data/a" << true;
        QTest::newRow("same after normalizing") << "/data/a/"
                                                << "/data/./a" << true;
        QTest::newRow("root holds everything") << "/"
                                               << "/data" << true;
        QTest::newRow("sibling with a longer name") << "/data/a"
                                                    << "/data/ab" << false;
        // An empty path gives false even against a path that the root would hold.
        QTest::newRow("empty never overlaps") << ""
                                              << "/data" << false;
    }

    void overlaps()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, expected);
        QCOMPARE(PathValidation::overlaps(first, second), expected);
    }

    // pathWithin gives the path of inner relative to outer, "" when both name the same folder, and
    // nullopt when inner is not inside outer.
    void pathWithin_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("outer");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("two levels down") << "/data/a/b/c"
                                         << "/data/a" << std::optional<QString>("b/c");
        QTest::newRow("the folder itself") << "/data/a/"
                                           << "/data/./a" << std::optional<QString>("");
        // The relative path has no leading slash, even below the root: "/data/a" within "/" gives
        // "data/a".
        QTest::newRow("below the root") << "/data/a"
                                        << "/" << std::optional<QString>("data/a");
        QTest::newRow("the folder holding it") << "/data"
                                               << "/data/a" << std::optional<QString>();
        // /data/ab/c is not inside /data/a, although "/data/ab" begins with the letters of
        // "/data/a".
        QTest::newRow("sibling with a longer name") << "/data/ab/c"
                                                    << "/data/a" << std::optional<QString>();
        QTest::newRow("empty") << ""
                               << "/data" << std::optional<QString>();
    }
    void pathWithin()
    {
        QFETCH(QString, inner);
        QFETCH(QString, outer);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(PathValidation::pathWithin(inner, outer), expected);
    }
};

QTEST_GUILESS_MAIN(tst_PathValidation)
#include "tst_PathValidation.moc"

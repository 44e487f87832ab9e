/*
 * Tests the editor state for one backup destination. DestinationEditorState::opening() builds the
 * state from a destination and the job's source path, the tests then assign its public fields
 * directly, and validate(), canSave(), fingerprint(), changeKind(), takeChosenFolder() and
 * buildDestination() read the result. Most tests are data driven: each row starts from editing(),
 * applies its Setup lambda to the state and the temporary directory, then compares one call's
 * answer. The mount tests need root and a private mount namespace, which main() enters before Qt
 * starts any thread.
 */
#include "model/PathValidation.h"
#include "support/EnumCompare.h"
#include "support/Mount.h"
#include "support/TempDir.h"
#include "ui/models/editors/DestinationEditorState.h"

#include <QtTest>

#include <functional>

using namespace mv;

namespace {

using Setup = std::function<void(DestinationEditorState&, const test::TempDir&)>;

// The default sign-in of every row: an account and a true second field. Rows 197 and 200 show that
// validate() wants both, so only the Google rows that pass their own GoogleSignIn can fail on
// sign-in.
const GoogleSignIn signedIn { QStringLiteral("ann@example.com"), true };

// A new local destination named "Backup SSD" of a job whose source is <temp>/source.
DestinationEditorState editing(const test::TempDir& files, DestinationKind kind)
{
    // The name is set just below because validate() and canSave() both refuse a blank name, and
    // every row but the name rows must get past that check.
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = QStringLiteral("Backup SSD");
    destination.kind = kind;
    // The source folder is a real directory in the temporary tree, so the local checks that
    // compare source and destination work on existing folders rather than on strings alone.
    DestinationEditorState state = DestinationEditorState::opening(
        { QUuid::createUuid(), destination, true }, files.mkdir(QStringLiteral("source")));
    // Each kind gets exactly what it needs to pass validate(): the "a ready destination" row
    // expects std::nullopt for all four kinds from this state unchanged.
    switch (kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        // A sibling of the source folder under the same temporary directory, so neither folder
        // holds the other and the overlap checks pass.
        state.path = files.mkdir(QStringLiteral("target"));
        break;
    case DestinationKind::ssh:
        state.host = QStringLiteral("nas.local");
        state.user = QStringLiteral("backup");
        state.path = QStringLiteral("/backups/docs");
        // Storing the current fingerprint marks the connection as tested for exactly these fields.
        // Any later change to the host, user, port, folder or identity file makes the fingerprint
        // differ, and then validate() and canSave() ask for a new test.
        state.testedFingerprint = state.fingerprint();
        break;
    case DestinationKind::googleDrive:
        // For Google Drive, path holds the Drive folder name rather than a file system path, as
        // the opening test at row 462 also shows.
        state.path = QStringLiteral("Documents");
        break;
    }
    return state;
}

} // namespace

// These declarations let QTest columns and QFETCH carry the lambda, the enum, the sign-in and the
// optional message through QVariant.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(DestinationKind)
Q_DECLARE_METATYPE(GoogleSignIn)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_DestinationEditorState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every message of validate(), in the order the checks run: each row breaks one more rule than the
    // state before it would need to reach it, so a check moved out of order fails its row.
    void validateReportsTheFirstFailure_data()
    {
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<GoogleSignIn>("google");
        QTest::addColumn<std::optional<QString>>("expected");
        // google defaults to signedIn, so only the Google rows pass their own sign-in value.
        const auto row = [](const QByteArray& name, DestinationKind kind, Setup setup,
                             std::optional<QString> expected, GoogleSignIn google = signedIn) {
            QTest::newRow(name.constData()) << kind << setup << google << expected;
        };
        // An unacknowledged mirror is the last check validate() makes. The first row pairs it with
        // an empty name to show that the name check still wins.
        const auto unacknowledgedMirror = [](DestinationEditorState& s) {
            s.modeOverride = BackupMode::mirror;
            s.mirrorAcknowledged = false;
        };
        using K = DestinationKind;
        using S = DestinationEditorState;
        using D = const test::TempDir&;

        // The name, readiness and mirror rules hold for every kind, so they are repeated once per
        // kind, each row named with the kind as a prefix.
        for (const K kind : { K::local, K::network, K::ssh, K::googleDrive }) {
            const QByteArray prefix = toString(kind).toLatin1() + ": ";
            // Path and host are cleared too, and the mirror is left unacknowledged. Each of these
            // would fail a later check, so only the name check can produce this message.
            row(
                prefix + "empty name wins over everything", kind,
                [unacknowledgedMirror](S& s, D) {
                    s.name = QString();
                    s.path = QString();
                    s.host = QString();
                    unacknowledgedMirror(s);
                },
                "Give this destination a name.");
            // A name of only spaces and tabs counts as empty for validate().
            row(
                prefix + "spaces and tabs are no name", kind,
                [](S& s, D) { s.name = QStringLiteral(" \t "); }, "Give this destination a name.");
            // The empty setup leaves the state as editing() made it.
            row(
                prefix + "a ready destination", kind, [](S&, D) {}, std::nullopt);
            row(
                prefix + "mirror without acknowledgement comes last", kind,
                [unacknowledgedMirror](S& s, D) { unacknowledgedMirror(s); },
                "Confirm that mirror can delete files at this destination.");
        }
        row(
            "local: no folder", K::local, [](S& s, D) { s.path = QString(); },
            "Choose a destination folder.");
        // The root folder is refused on its own, ahead of the overlap check, although every source
        // lies inside it.
        row(
            "local: the whole disk", K::local, [](S& s, D) { s.path = QStringLiteral("/"); },
            "The whole disk cannot be a backup destination.");
        // The trailing slash does not hide the match: the paths are normalized before they are
        // compared.
        row(
            "local: the source itself", K::local, [](S& s, D) { s.path = s.sourcePath + u'/'; },
            "The source and destination are the same folder.");
        // A network destination shares the local folder checks.
        row(
            "network: inside the source", K::network, [](S& s, D) { s.path = s.sourcePath + "/inner"; },
            "The source and destination overlap.");
        // f.path() is the temporary directory that holds the source, so this destination contains
        // the source and is refused as an overlap.
        row(
            "local: around the source", K::local, [](S& s, D f) { s.path = f.path(); },
            "The source and destination overlap.");
        // Neither "gone" nor "away" exists. A missing parent reads as an unavailable drive, while
        // row 119 shows that a missing last folder inside an existing one is accepted.
        row(
            "local: drive not mounted", K::local, [](S& s, D f) { s.path = f.filePath("gone/away"); },
            "The destination drive is not available.");
        // f.write() creates a file holding "x" and returns its path.
        row(
            "network: a file", K::network, [](S& s, D f) { s.path = f.write("file", "x"); },
            "The destination is a file, not a folder.");
        row(
            "local: not yet created inside an existing folder", K::local,
            [](S& s, D f) { s.path = f.filePath("target/new"); }, std::nullopt);

        // A host of blanks counts as no server.
        row(
            "ssh: no server", K::ssh, [](S& s, D) { s.host = QStringLiteral("  "); },
            "Enter the server name or address.");
        // The user is cleared as well, so the host-character check is shown to run before the user
        // check.
        row(
            "ssh: blank inside the server", K::ssh,
            [](S& s, D) {
                s.host = QStringLiteral("bad host");
                s.user = QString();
            },
            "The server name contains unsupported characters.");
        // A host with a leading dash is refused after the character check and before the user
        // check.
        row(
            "ssh: server as an option", K::ssh, [](S& s, D) { s.host = QStringLiteral("-nas.local"); },
            "The server name is not valid.");
        // The port is also set to 0, so the user check must come before the port check.
        row(
            "ssh: empty user", K::ssh,
            [](S& s, D) {
                s.user = QString();
                s.port = 0;
            },
            "The SSH user name is not valid.");
        // The folder is cleared too, so the port range check comes before the folder check.
        row(
            "ssh: port 0", K::ssh,
            [](S& s, D) {
                s.port = 0;
                s.path = QString();
            },
            "The port must be between 1 and 65535.");
        // One past the top of the range fails just as 0 does.
        row(
            "ssh: port 65536", K::ssh, [](S& s, D) { s.port = 65536; },
            "The port must be between 1 and 65535.");
        // The missing key is there to prove that the folder check runs before the key check.
        row(
            "ssh: no remote folder", K::ssh,
            [](S& s, D) {
                s.path = QStringLiteral(" ");
                s.identityFile = QStringLiteral("/nonexistent/key");
            },
            "Enter a folder on the server.");
        row(
            "ssh: line break in the folder", K::ssh, [](S& s, D) { s.path = QStringLiteral("/a\nb"); },
            "The remote folder contains an invalid character.");
        row(
            "ssh: relative folder", K::ssh, [](S& s, D) { s.path = QStringLiteral("backups"); },
            "Use an absolute remote folder.");
        // The tested fingerprint is cleared too, so the key check is shown to come before the
        // connection test check.
        row(
            "ssh: missing key", K::ssh,
            [](S& s, D) {
                s.identityFile = QStringLiteral("/nonexistent/key");
                s.testedFingerprint.reset();
            },
            "The identity file was not found.");
        // A key that exists changes the fingerprint, so it is taken again. With that, the state is
        // ready.
        row(
            "ssh: existing key, tested", K::ssh,
            [](S& s, D f) {
                s.identityFile = f.write("id_test", "key");
                s.testedFingerprint = s.fingerprint();
            },
            std::nullopt);
        row(
            "ssh: never tested", K::ssh, [](S& s, D) { s.testedFingerprint.reset(); },
            "Test the connection successfully before saving.");
        // The port is part of the fingerprint, so a port that was not tested fails even though
        // 2222 is a valid port.
        row(
            "ssh: tested with another port", K::ssh, [](S& s, D) { s.port = 2222; },
            "Test the connection successfully before saving.");
        // The fingerprint takes the host as typed, untrimmed, so one added blank is enough to
        // require a new test.
        row(
            "ssh: tested, then a blank after the host", K::ssh, [](S& s, D) { s.host += u' '; },
            "Test the connection successfully before saving.");

        // With no sign-in at all, this row shows that the folder name check runs before the
        // sign-in check.
        row(
            "google: folder name of blanks", K::googleDrive,
            [](S& s, D) { s.path = QStringLiteral(" \n\t"); }, "Choose a folder name for Google Drive.",
            GoogleSignIn {});
        row(
            "google: not signed in", K::googleDrive, [](S&, D) {},
            "Sign in with Google before saving this destination.", GoogleSignIn {});
        row(
            "google: account without refresh token", K::googleDrive, [](S&, D) {},
            "Sign in with Google before saving this destination.", GoogleSignIn { "ann@example.com", false });
        row(
            "google: token without account", K::googleDrive, [](S&, D) {},
            "Sign in with Google before saving this destination.", GoogleSignIn { std::nullopt, true });
    }
    void validateReportsTheFirstFailure()
    {
        QFETCH(DestinationKind, kind);
        QFETCH(Setup, setup);
        QFETCH(GoogleSignIn, google);
        QFETCH(std::optional<QString>, expected);
        // A fresh temporary tree for each row, so no row sees the folders or files of another.
        const test::TempDir files;
        DestinationEditorState state = editing(files, kind);
        setup(state, files);
        QCOMPARE(state.validate(google), expected);
    }

    void validateRefusesReadOnlyFolders()
    {
        // Mounting needs the private namespace set up in main(), and so root.
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        const test::TempDir files;
        DestinationEditorState state = editing(files, DestinationKind::local);
        // A tmpfs is mounted over the target folder and then made read only, so the folder exists
        // and is reachable but cannot be written.
        test::Mount mount = test::Mount::tmpfs(state.path);
        mount.remountReadOnly();
        QCOMPARE(state.validate(signedIn), "The destination folder is read only.");
    }

    // The folders are compared, not their paths: the source or the support folder shown at <temp>/view by a
    // bind mount is still refused there.
    void validateComparesTheFoldersThemselves_data()
    {
        // Selects which folder is bind mounted over <temp>/view.
        QTest::addColumn<QString>("shown"); // "source" or "support"
        QTest::addColumn<QString>("inside"); // the destination, relative to <temp>/view
        QTest::addColumn<QString>("expected");
        QTest::newRow("the source") << "source"
                                    << "."
                                    << "The source and destination are the same folder.";
        QTest::newRow("in the source") << "source"
                                       << "backup"
                                       << "The source and destination overlap.";
        // The support folder is refused as a destination even when it is reached through another
        // path.
        QTest::newRow("in the support folder") << "support"
                                               << "Logs"
                                               << "The destination is inside Marrowvale's own folder.";
    }

    void validateComparesTheFoldersThemselves()
    {
        QFETCH(QString, shown);
        QFETCH(QString, inside);
        QFETCH(QString, expected);
        if (!test::inPrivateMountNamespace())
            QSKIP("needs a private mount namespace (root)");
        // The support folder and its Logs subfolder exist before validation, so the destination
        // inside it is a real folder.
        const test::TempSupportDir support;
        support.mkdir(QStringLiteral("Logs"));
        const test::TempDir files;
        DestinationEditorState state = editing(files, DestinationKind::local);
        const QString view = files.mkdir(QStringLiteral("view"));
        // After the bind mount, view shares no path prefix with the folder shown there. Only a
        // comparison of the folders themselves can match them.
        const test::Mount bound
            = test::Mount::bind(shown == "source" ? state.sourcePath : support.path(), view);
        // cleanPath turns "view/." into view itself, so the first row points at the bound source
        // exactly.
        state.path = QDir::cleanPath(view + u'/' + inside);
        QCOMPARE(state.validate(signedIn), expected);
    }

    void canSaveRules_data()
    {
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<GoogleSignIn>("google");
        QTest::addColumn<bool>("expected");
        using K = DestinationKind;
        using S = DestinationEditorState;
        using D = const test::TempDir&;
        const auto row
            = [](const char* name, K kind, Setup setup, bool expected, GoogleSignIn google = signedIn) {
                  QTest::newRow(name) << kind << setup << google << expected;
              };
        row(
            "local ready", K::local, [](S&, D) {}, true);
        // Spaces and tabs make no name for canSave().
        row(
            "blank name", K::local, [](S& s, D) { s.name = QStringLiteral(" \t"); }, false);
        // A lone line break still counts as a name for canSave().
        row(
            "a line break is a name here", K::local, [](S& s, D) { s.name = QStringLiteral("\n"); }, true);
        row(
            "no path", K::network, [](S& s, D) { s.path = QString(); }, false);
        // The disk is not looked at: a path of blanks or a missing folder is refused only by validate().
        row(
            "path of blanks", K::local, [](S& s, D) { s.path = QStringLiteral("  "); }, true);
        row(
            "missing folder", K::local, [](S& s, D) { s.path = QStringLiteral("/nonexistent/x"); }, true);
        // editing() leaves mirrorAcknowledged set, since mirror mode alone passes.
        row(
            "mirror acknowledged", K::local, [](S& s, D) { s.modeOverride = BackupMode::mirror; }, true);
        row(
            "mirror not acknowledged", K::local,
            [](S& s, D) {
                s.modeOverride = BackupMode::mirror;
                s.mirrorAcknowledged = false;
            },
            false);
        // The acknowledgement matters only when the mode is mirror.
        row(
            "unacknowledged without mirror", K::local,
            [](S& s, D) {
                s.modeOverride = BackupMode::versioned;
                s.mirrorAcknowledged = false;
            },
            true);
        row(
            "google signed in", K::googleDrive, [](S&, D) {}, true);
        row(
            "google without token", K::googleDrive, [](S&, D) {}, false,
            GoogleSignIn { "ann@example.com", false });
        row(
            "ssh tested", K::ssh, [](S&, D) {}, true);
        // canSave() looks at neither the port range nor the key file, so with a fingerprint
        // refreshed for these values it passes where validate() would refuse.
        row(
            "ssh port and key not checked", K::ssh,
            [](S& s, D) {
                s.port = 0;
                s.identityFile = QStringLiteral("/nonexistent/key");
                s.testedFingerprint = s.fingerprint();
            },
            true);
        // Neither the passphrase nor the name is part of the fingerprint, so changing them keeps a
        // tested connection valid.
        row(
            "ssh passphrase and name are not tested", K::ssh,
            [](S& s, D) {
                s.passphrase = QStringLiteral("secret");
                s.name = QStringLiteral("Renamed");
            },
            true);
        row(
            "ssh changed port", K::ssh, [](S& s, D) { s.port = 2222; }, false);
        // The fingerprint is compared by value, so a field changed and then set back matches the
        // tested one again.
        row(
            "ssh port changed back", K::ssh,
            [](S& s, D) {
                s.port = 2222;
                s.port = 22;
            },
            true);
        row(
            "ssh changed user", K::ssh, [](S& s, D) { s.user = QStringLiteral("root"); }, false);
        row(
            "ssh changed folder", K::ssh, [](S& s, D) { s.path += u'/'; }, false);
        row(
            "ssh changed key", K::ssh, [](S& s, D) { s.identityFile = QStringLiteral("~/.ssh/id"); }, false);
        // A matching fingerprint is not enough: canSave() still refuses a host with a blank inside
        // it.
        row(
            "ssh invalid host even when tested", K::ssh,
            [](S& s, D) {
                s.host = QStringLiteral("bad host");
                s.testedFingerprint = s.fingerprint();
            },
            false);
        row(
            "ssh never tested", K::ssh, [](S& s, D) { s.testedFingerprint.reset(); }, false);
    }
    void canSaveRules()
    {
        QFETCH(DestinationKind, kind);
        QFETCH(Setup, setup);
        QFETCH(GoogleSignIn, google);
        QFETCH(bool, expected);
        const test::TempDir files;
        DestinationEditorState state = editing(files, kind);
        setup(state, files);
        QCOMPARE(state.canSave(google), expected);
    }

    // fingerprint() joins host, user, port, folder and identity file with '|', each exactly as
    // typed. The user comes from editing().
    void fingerprintIsTheFieldsAsTyped()
    {
        const test::TempDir files;
        DestinationEditorState state = editing(files, DestinationKind::ssh);
        state.host = QStringLiteral(" nas.local");
        state.port = 2222;
        state.path = QStringLiteral("/backups/");
        state.identityFile = QStringLiteral("~/.ssh/id");
        QCOMPARE(state.fingerprint(), " nas.local|backup|2222|/backups/|~/.ssh/id");
    }

    // The identity, bookmark and last-run fields come through; the edited ones are cleaned up.
    void buildDestinationKeepsWhatTheSheetDoesNotEdit()
    {
        const test::TempDir files;
        BackupDestination original = BackupDestination::create(QDateTime::currentDateTimeUtc());
        original.bookmark = QByteArray("bookmark");
        original.volumeIdentity = QStringLiteral("uuid:1234");
        original.volumeName = QStringLiteral("SSD");
        // A fixed instant, so the next run one day later is fully determined.
        original.lastAttempt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        original.lastSuccess = original.lastAttempt;
        original.lastResult = RunResult::failed;
        original.lastError = QStringLiteral("disk full");
        original.nextRun = original.lastAttempt->addDays(1);
        // With no stored retry delay, opening() gives 30, checked just below and kept by
        // buildDestination() at row 421.
        original.retryDelaySeconds = std::nullopt;
        DestinationEditorState state
            = DestinationEditorState::opening({ QUuid::createUuid(), original, false }, {});
        QCOMPARE(state.retryDelay, 30);
        state.kind = DestinationKind::ssh;
        // The edited text fields are given blanks around them to show which fields
        // buildDestination() trims.
        state.name = QStringLiteral(" \tNAS \n");
        state.host = QStringLiteral(" nas.local ");
        state.user = QStringLiteral("\tbackup ");
        state.port = 2222;
        state.path = QStringLiteral(" /backups/docs/ ");
        state.identityFile = QStringLiteral(" ~/.ssh/id");
        // The passphrase never reaches the destination: the expected value below has none.
        state.passphrase = QStringLiteral("never stored here");
        state.usesJobSchedule = true;
        state.schedule.kind = ScheduleKind::weekly;
        state.modeOverride = BackupMode::versioned;
        state.retention = 9;
        state.retryLimit = 0;
        state.isEnabled = false;

        BackupDestination expected = original;
        expected.kind = DestinationKind::ssh;
        expected.name = QStringLiteral("NAS");
        expected.host = QStringLiteral("nas.local");
        expected.user = QStringLiteral("backup");
        expected.port = 2222;
        expected.path = QStringLiteral("/backups/docs");
        // The identity file keeps its leading blank, unlike the other trimmed text fields.
        expected.identityFile = QStringLiteral(" ~/.ssh/id");
        expected.usesJobSchedule = true;
        expected.schedule = state.schedule;
        expected.modeOverride = BackupMode::versioned;
        expected.retention = 9;
        expected.retryLimit = 0;
        expected.isEnabled = false;
        expected.retryDelaySeconds = 30;
        // The expected value starts as a copy of the original, so the bookmark, volume and
        // last-run fields must come through unchanged for the comparison to pass.
        QVERIFY(state.buildDestination(std::nullopt) == expected);

        state.kind = DestinationKind::local;
        // A local path is normalized: "<temp>/./target/" becomes "<temp>/target".
        state.path = files.path() + QStringLiteral("/./target/");
        QCOMPARE(
            state.buildDestination(std::nullopt).path, PathValidation::normalize(files.path() + "/target"));
    }

    void buildDestinationForGoogleDrive_data()
    {
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<std::optional<QString>>("expectedID");
        QTest::addColumn<std::optional<QString>>("expectedAccount");
        const std::optional<QString> id = QStringLiteral("drive-id");
        const std::optional<QString> oldAccount = QStringLiteral("old@example.com");
        const std::optional<QString> account = QStringLiteral("ann@example.com");
        // " Photos " trims to the stored folder name, so the known folder ID is kept and the
        // account becomes the signed-in one.
        QTest::newRow("same name keeps the folder") << DestinationKind::googleDrive << " Photos "
                                                    << "Photos" << id << account;
        // A different folder name drops the folder ID, so the folder is looked up anew.
        QTest::newRow("renamed folder is looked up again")
            << DestinationKind::googleDrive << "Pictures"
            << "Pictures" << std::optional<QString>() << account;
        // Leaving Google Drive leaves every Drive field as it was, the old account included, and
        // the path is kept as typed.
        QTest::newRow("to local keeps the Drive fields") << DestinationKind::local << "/tmp"
                                                         << "Photos" << id << oldAccount;
    }
    void buildDestinationForGoogleDrive()
    {
        QFETCH(DestinationKind, kind);
        QFETCH(QString, folderName);
        QFETCH(QString, expectedName);
        QFETCH(std::optional<QString>, expectedID);
        QFETCH(std::optional<QString>, expectedAccount);
        BackupDestination original = BackupDestination::create(QDateTime::currentDateTimeUtc());
        original.kind = DestinationKind::googleDrive;
        original.googleFolderName = QStringLiteral("Photos");
        original.googleFolderID = QStringLiteral("drive-id");
        original.googleAccount = QStringLiteral("old@example.com");
        DestinationEditorState state
            = DestinationEditorState::opening({ QUuid::createUuid(), original, false }, {});
        // opening() shows a Drive destination's folder name in path.
        QCOMPARE(state.path, "Photos");
        state.kind = kind;
        state.path = folderName;
        // The argument is the signed-in account that buildDestination() stores for a Drive
        // destination.
        const BackupDestination built = state.buildDestination(QStringLiteral("ann@example.com"));
        QCOMPARE(built.googleFolderName, expectedName);
        QCOMPARE(built.googleFolderID, expectedID);
        QCOMPARE(built.googleAccount, expectedAccount);
        // A Drive destination keeps its folder name apart, so its file system path comes out
        // empty.
        QCOMPARE(built.path, kind == DestinationKind::googleDrive ? QString() : QStringLiteral("/tmp"));
    }

    void kindRule_data()
    {
        QTest::addColumn<DestinationKind>("from");
        QTest::addColumn<DestinationKind>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expectedPath");
        using K = DestinationKind;
        QTest::newRow("drive takes the name") << K::local << K::googleDrive << "Work"
                                              << ""
                                              << "Work";
        // With no name and no path, the Drive folder name falls back to a fixed default.
        QTest::newRow("drive without a name") << K::ssh << K::googleDrive << ""
                                              << ""
                                              << "Marrowvale";
        // Unlike validate(), changeKind() takes a name of blanks as it is.
        QTest::newRow("blanks are a name here") << K::local << K::googleDrive << "  "
                                                << ""
                                                << "  ";
        // An existing path is kept, even one that looks like a local folder.
        QTest::newRow("a path stays the Drive folder name") << K::local << K::googleDrive << "Work"
                                                            << "/Volumes/Backup"
                                                            << "/Volumes/Backup";
        QTest::newRow("other kinds keep the path") << K::googleDrive << K::ssh << "Work"
                                                   << ""
                                                   << "";
    }
    void kindRule()
    {
        QFETCH(DestinationKind, from);
        QFETCH(DestinationKind, to);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, expectedPath);
        const test::TempDir files;
        DestinationEditorState state = editing(files, from);
        state.name = name;
        state.path = path;
        // Captured before the kind changes, so the check at row 512 shows that switching to a kind
        // other than Google Drive leaves every fingerprinted field alone.
        const QString fingerprint = state.fingerprint();
        state.changeKind(to);
        QCOMPARE(state.kind, to);
        QCOMPARE(state.path, expectedPath);
        QCOMPARE(state.name, name);
        if (to != DestinationKind::googleDrive)
            QCOMPARE(state.fingerprint(), fingerprint);
    }

    void chosenFolderNamesDefaultNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedName");
        // takeChosenFolder() sets path to the chosen folder and, when the current name is a
        // default, takes the folder's last component as the name.
        QTest::newRow("numbered default") << "Destination 3"
                                          << "Photos 2024";
        // The match is on the prefix "Destination", so a longer word that starts with it is still
        // replaced.
        QTest::newRow("begins with Destination") << "Destinations Old"
                                                 << "Photos 2024";
        QTest::newRow("job editor's default") << "Backup Drive"
                                              << "Photos 2024";
        QTest::newRow("empty") << ""
                               << "Photos 2024";
        QTest::newRow("own name stays") << "Photos"
                                        << "Photos";
        // The prefix match is case sensitive, so a lower-case name is kept as the user's own.
        QTest::newRow("lower case is the user's") << "destination"
                                                  << "destination";
    }
    void chosenFolderNamesDefaultNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedName);
        const test::TempDir files;
        DestinationEditorState state = editing(files, DestinationKind::local);
        state.name = name;
        state.takeChosenFolder(QStringLiteral("/media/ann/Photos 2024"));
        QCOMPARE(state.path, "/media/ann/Photos 2024");
        QCOMPARE(state.name, expectedName);
    }
};

// A custom main() instead of a QTest macro, because the mount namespace must be entered before
// QCoreApplication and QTest::qExec() start.
int main(int argc, char** argv)
{
    // Before any thread exists, so the read-only mount is seen by the whole test.
    test::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_DestinationEditorState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DestinationEditorState.moc"

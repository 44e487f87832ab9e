/*
 * Tests the destination editor sheet the way a person, the keyboard and a screen reader use it.
 * Each test makes a Sheet, which owns a state hub, recording prompts and a record of what the
 * sheet hands back or cancels, and opens a DestinationEditorView on it. The test then drives the
 * view's widgets by mouse, keys or accessibility actions and checks the editor model's state, the
 * footer message and the saved destinations. Helpers build fresh destinations, judge whether a
 * label has the height its text needs, and sign the hub into Google by storing credentials. Saves
 * and connection tests finish asynchronously, so the checks after them wait or retry.
 */
#include "model/KeychainService.h"
#include "support/EnumCompare.h"
#include "support/FuseDrive.h"
#include "support/HeldWorkers.h"
#include "support/IntegrationTimeout.h"
#include "support/SshServer.h"
#include "support/TempDir.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/AccessibleFields.h"
#include "support/ui/FocusProbe.h"
#include "support/ui/RecordingPrompts.h"
#include "support/ui/Screenshots.h"
#include "support/ui/SegmentContrast.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/editors/DestinationEditorView.h"
#include "ui/editors/DestinationFolderBlock.h"
#include "ui/editors/DestinationGoogleBlock.h"
#include "ui/editors/DestinationKindPicker.h"
#include "ui/editors/DestinationKindTile.h"
#include "ui/editors/DestinationLocationSection.h"
#include "ui/editors/DestinationModeSection.h"
#include "ui/editors/DestinationPathBox.h"
#include "ui/editors/DestinationScheduleSection.h"
#include "ui/editors/DestinationSshBlock.h"
#include "ui/editors/ScheduleFrequencyRows.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/models/editors/DestinationEditorModel.h"
#include "ui/models/shared/EnumerationPresentation.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

using namespace mv;

namespace {

// The sheet as the job editor opens it, on a real state hub, with recording prompts and a record of what
// it handed back.
struct Sheet {
    // The real application state the view takes its context from. A test that must change settings
    // or credentials before the sheet opens builds it first; open builds it only when that has not
    // been done.
    test::AppStateHarness hub;
    test::RecordingPrompts prompts;
    // Every destination the view's save callback hands back, in order. Its size tells whether a
    // save went through, and its first entry is what was saved.
    QList<BackupDestination> saved;
    // How many times the view's cancel callback ran.
    int cancelled = 0;
    // Owned here. Calling open again replaces it, which destroys the previous sheet, as
    // passphraseInTheSheet does when it reopens the same destination.
    std::unique_ptr<DestinationEditorView> view;

    // Opens the sheet for a fresh context id. The job's source is a "source" folder made under
    // hub.files, so any destination folder inside it overlaps the source. The job's mode and
    // schedule are what the sheet offers as defaults. isNew selects "Add Destination" with an
    // "Add" button, or "Edit Destination" with "Save", as the opening test checks.
    void open(const BackupDestination& destination, bool isNew = true,
        BackupMode jobMode = BackupMode::incremental, BackupSchedule jobSchedule = {})
    {
        // Skipped when the test has already built the hub to set settings or credentials first.
        if (!hub.state)
            hub.build();
        view = std::make_unique<DestinationEditorView>(
            DestinationEditorContext { QUuid::createUuid(), destination, isNew },
            hub.files.mkdir(QStringLiteral("source")), jobMode, jobSchedule, hub.context(),
            [this](const BackupDestination& d) { saved.append(d); }, [this] { ++cancelled; });
        // From here on, choosing a folder returns prompts.openPath and each request is recorded in
        // prompts.openRequests, which localFlow inspects.
        view->setPrompts(prompts);
        view->show();
    }
    // The model and its state are where the tests read the outcome of what they typed or clicked,
    // and where some tests write a state directly through edit.
    DestinationEditorModel& model() { return view->model(); }
    const DestinationEditorState& state() { return model().state(); }
    DestinationSshBlock& ssh() { return *view->locationSection()->sshBlock(); }
    DestinationModeSection& mode() { return *view->modeSection(); }
    // Segments are indexed by the enum's integer value, so this relies on the picker's segments
    // following DestinationKind's order.
    void pickKind(DestinationKind kind) { view->kindPicker()->segments().at(int(kind))->click(); }
    // Selects the field's whole content so the typed text replaces it. Typing empty text sends no
    // keys, so Backspace then deletes the selection and leaves the field empty.
    void type(TextField* field, const QString& text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        if (text.isEmpty())
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    }
    // Save's checks answer on the main thread after a worker has looked at the disk.
    void waitForSave() { MV_TRY_VERIFY(!model().isSaving()); }
    // Clicks "Add" or "Save" and returns only once the model no longer reports saving, so the
    // callbacks and the footer can be checked right after.
    void clickPrimary()
    {
        QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
        waitForSave();
    }
};

// Stamped with the current UTC time. Every other field is left as create sets it, so tests set
// only what they need, such as a path or a schedule.
BackupDestination newDestination(
    DestinationKind kind = DestinationKind::local, const QString& name = "Destination 2")
{
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.kind = kind;
    destination.name = name;
    return destination;
}

// Whether the layout has given `label` the height its text needs at its width.
bool showsWhole(const QLabel& label)
{
    // Compares the label's present height with the height it reports needing at its present width.
    // A label cut short by a layout that has not settled fails this, which is why the tests retry
    // it.
    return label.height() >= label.heightForWidth(label.width());
}

// The labels of `view` whose text is `text`.
QList<TextLabel*> labelsShowing(const QWidget& view, const QString& text)
{
    QList<TextLabel*> labels;
    // Matches the whole text exactly, among TextLabels at any depth under view. An empty list
    // means no such label shows it.
    for (TextLabel* label : view.findChildren<TextLabel*>()) {
        if (label->text() == text)
            labels.append(label);
    }
    return labels;
}

// Stores a client secret, a refresh token and an account email under the credential store's keys,
// and sets a client ID in the settings. It then waits for the auth to load, so the hub knows a
// signed-in account. A failed QVERIFY here returns from this helper only, and the calling test
// goes on to its own checks.
void signInToGoogle(test::AppStateHarness& hub)
{
    GoogleCredentialStore& credentials = hub.state->googleCredentials();
    QVERIFY(QCoro::waitFor(
        credentials.save(QStringLiteral("secret"), QString(GoogleCredentialStore::clientSecret))));
    QVERIFY(QCoro::waitFor(
        credentials.save(QStringLiteral("token"), QString(GoogleCredentialStore::refreshToken))));
    QVERIFY(QCoro::waitFor(
        credentials.save(QStringLiteral("ann@example.com"), QString(GoogleCredentialStore::accountEmail))));
    // Without a client ID the Drive block shows its not-configured warning, as googleDriveFlow
    // checks before signing in.
    hub.settings([](AppSettings& settings) { settings.googleClientID = QStringLiteral("client"); });
    // Blocks until loading ends, so the account and the token are known before the caller checks
    // the sheet.
    QCoro::waitFor(hub.state->googleAuth().load());
}

} // namespace

// Lets QTest data columns and QFETCH carry these types.
Q_DECLARE_METATYPE(DestinationKind)
Q_DECLARE_METATYPE(mv::BackupDestination)
Q_DECLARE_METATYPE(mv::Appearance)
Q_DECLARE_METATYPE(std::optional<BackupMode>)

class tst_DestinationEditorView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every Tab stop of the sheet, for each kind of destination, is a named control that shows its focus
    // ring; the scroll area takes no stop of its own.
    void everyTabStopIsNamedAndShowsItsFocus_data()
    {
        // One row per kind, named by the kind's title.
        QTest::addColumn<DestinationKind>("kind");
        for (const DestinationKind kind : allCases<DestinationKind>())
            QTest::newRow(qPrintable(kindTitle(kind))) << kind;
    }

    // The window must be active for focus to reach its controls. unclearTabStops lists every stop
    // that fails, and an empty list passes.
    void everyTabStopIsNamedAndShowsItsFocus()
    {
        QFETCH(DestinationKind, kind);
        Sheet sheet;
        sheet.open(newDestination(kind));
        sheet.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*sheet.view));
        const QStringList unclear = test::unclearTabStops(*sheet.view);
        QVERIFY2(unclear.isEmpty(), qPrintable(unclear.join(QLatin1Char('\n'))));
    }

    // From the name field, where the sheet opens, Tab goes through the sheet from top to bottom and round
    // again, reaching every control, and each control it reaches is scrolled into sight: the Type picker,
    // reached from the footer round the top, as well (the pictures show it).
    void tabFollowsTheSheetTopToBottom_data()
    {
        // One row per kind with the defaults, plus one row whose own daily schedule and versioned
        // override make more rows appear for Tab to cross.
        QTest::addColumn<BackupDestination>("destination");
        for (const DestinationKind kind : allCases<DestinationKind>())
            QTest::newRow(qPrintable(kindTitle(kind))) << newDestination(kind);
        BackupDestination own = newDestination();
        own.usesJobSchedule = false;
        own.schedule.kind = ScheduleKind::daily;
        own.modeOverride = BackupMode::versioned;
        QTest::newRow("own daily schedule, versioned") << own;
    }
    void tabFollowsTheSheetTopToBottom()
    {
        QFETCH(BackupDestination, destination);
        Sheet sheet;
        sheet.open(destination);
        sheet.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*sheet.view));
        const QList<test::TabStop> stops = test::walkTabStops(*sheet.view);
        // The faults collected are stops out of reading order, controls Tab never reached, and, in
        // the loop below, stops that were not scrolled into sight.
        QStringList faults = test::outOfReadingOrder(stops) + test::unreachedControls(*sheet.view, stops);
        for (const test::TabStop& stop : stops) {
            if (!stop.inView)
                faults.append(stop.describe());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // Only the plain local row is photographed. Tab starts from Cancel in the footer and goes
        // round to the top of the sheet.
        if (destination.kind == DestinationKind::local && !destination.modeOverride) {
            sheet.view->cancelButton()->setFocus(Qt::TabFocusReason);
            // At most three presses keeps the loop finite if focus never reaches the picker; the
            // check after the loop then fails. The loop stops as soon as the picker holds focus.
            for (int press = 0;
                 press < 3 && !sheet.view->kindPicker()->isAncestorOf(QApplication::focusWidget()); ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(sheet.view->kindPicker()->isAncestorOf(QApplication::focusWidget()));
            QVERIFY(test::saveLightAndDark(*sheet.view, "destination-editor-type-by-tab"));
        }
    }

    // The chosen Type and "Follow job schedule" as the keyboard leaves them: ringed (the pictures show it).
    void focusedControlsAsSeen()
    {
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::local));
        sheet.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*sheet.view));
        // The index is the kind's integer value, the same order pickKind relies on.
        QPushButton* chosen = sheet.view->kindPicker()->segments().at(int(DestinationKind::local));
        chosen->setFocus(Qt::TabFocusReason);
        QVERIFY(chosen->hasFocus());
        QVERIFY(test::saveLightAndDark(*sheet.view->kindPicker(), "destination-editor-kind-focused"));
        QCheckBox* follow = sheet.view->scheduleSection()->followSwitch();
        // Marks the window as having changed focus by keyboard, so the switch draws its focus ring
        // as it would after a real Tab.
        sheet.view->setAttribute(Qt::WA_KeyboardFocusChange);
        follow->setFocus(Qt::TabFocusReason);
        QVERIFY(follow->hasFocus());
        // The switch's parent is photographed so the picture shows the row around the switch.
        QVERIFY(test::saveLightAndDark(*follow->parentWidget(), "destination-editor-follow-focused"));
    }

    // Dark or light, the chosen Type stands apart from the other segments.
    void chosenKindStandsApart_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void chosenKindStandsApart()
    {
        QFETCH(Appearance, appearance);
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::network));
        // The appearance is forced on the view before the segments are judged. The verdict is
        // empty when the chosen segment stands apart.
        forceAppearance(&*sheet.view, appearance);
        const QList<QPushButton*> segments = sheet.view->kindPicker()->segments();
        const QString verdict = test::chosenSegmentVerdict(segments);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    void opening_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("hint");
        // The footer hint for a local destination.
        const QString volumeHint = QStringLiteral("The folder must be on a mounted volume.");
        QTest::newRow("new local") << true << DestinationKind::local << ""
                                   << QStringList { "Add Destination", "Where should the copies live?" }
                                   << "Add" << volumeHint;
        // Existing destinations: the title is "Edit Destination", the destination's name is the
        // subtitle, and the button reads "Save". Each kind shows its own footer hint.
        QTest::newRow("existing ssh")
            << false << DestinationKind::ssh << "NAS" << QStringList { "Edit Destination", "NAS" } << "Save"
            << "Host key checking is always on. Save after a successful test.";
        QTest::newRow("existing drive")
            << false << DestinationKind::googleDrive << "Cloud" << QStringList { "Edit Destination", "Cloud" }
            << "Save"
            << "The Google account and its OAuth client are set up in Settings \u2192 Google.";
    }
    void opening()
    {
        QFETCH(bool, isNew);
        QFETCH(DestinationKind, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, header);
        QFETCH(QString, primary);
        QFETCH(QString, hint);
        Sheet sheet;
        sheet.open(newDestination(kind, name), isNew);
        // The sheet opens at a fixed 620 by 620.
        QCOMPARE(sheet.view->size(), QSize(620, 620));
        const QStringList texts = test::visibleTexts(*sheet.view);
        // The title reads first; its subtitle under it comes after the switch beside the title.
        QCOMPARE(texts.first(), header.first());
        // The subtitle must come after the first text and before the "Type" heading.
        QVERIFY2(texts.indexOf(header.last()) > 0 && texts.indexOf(header.last()) < texts.indexOf("Type"),
            qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains("Enabled"));
        QCOMPARE(sheet.view->primaryButton()->title(), primary);
        QCOMPARE(sheet.view->footerMessage(), hint);
        // Each row opens with nothing valid yet (no folder, an untested server, no signed-in
        // account), so the primary button starts disabled.
        QVERIFY(!sheet.view->primaryButton()->isEnabled());
        QVERIFY(sheet.view->enabledSwitch()->isChecked());
    }

    // Local: the chosen folder fills the path and replaces a default name; Return ("Add") hands the
    // destination back and closes the sheet.
    void localFlow()
    {
        Sheet sheet;
        sheet.open(newDestination());
        // "Destination 2" counts as a default name, so choosing this folder renames the
        // destination to the folder's name, "Photos". networkFlow shows that a name such as
        // "Share" stays.
        const QString folder = sheet.hub.files.mkdir(QStringLiteral("Photos"));
        auto* block = sheet.view->locationSection()->folderBlock();
        QVERIFY(block->isVisible());
        QVERIFY(!sheet.ssh().isVisible());
        QVERIFY(!sheet.view->locationSection()->googleBlock()->isVisible());
        QCOMPARE(block->pathBox()->label()->text(), "No folder chosen");
        QVERIFY(sheet.view->primaryButton()->isEnabled() == false);

        // The folder the recorded panel returns on the next click of "Choose".
        sheet.prompts.openPath = folder;
        QTest::mouseClick(block->chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet.prompts.openRequests.size(), 1);
        const OpenPanelRequest& request = sheet.prompts.openRequests.first();
        QCOMPARE(request.choose, OpenPanelRequest::Choose::folder);
        QCOMPARE(request.prompt, "Choose Destination");
        QCOMPARE(request.title, "Choose the folder that should hold these backups.");
        QCOMPARE(block->pathBox()->label()->text(), folder);
        QCOMPARE(sheet.view->locationSection()->nameField()->text(), "Photos");
        QVERIFY(test::visibleTexts(*sheet.view).contains("Photos"));

        // Return in the name field triggers the primary "Add". The wait covers the disk checks
        // that run on a worker.
        QTest::keyClick(sheet.view->locationSection()->nameField()->lineEdit(), Qt::Key_Return);
        sheet.waitForSave();
        QCOMPARE(sheet.saved.size(), 1);
        QCOMPARE(sheet.saved.first().path, folder);
        QCOMPARE(sheet.saved.first().name, "Photos");
        // A new destination keeps the default retry delay of 30 seconds.
        QCOMPARE(sheet.saved.first().retryDelaySeconds, 30);
        QCOMPARE(sheet.cancelled, 0);
        // Accepted means the sheet closed after handing the destination back.
        QCOMPARE(sheet.view->result(), int(QDialog::Accepted));
    }

    // A folder on an exFAT stick: once judged, what the drive cannot keep is shown whole under the folder,
    // and goes when another folder is chosen.
    void folderOnADriveWithoutPermissions()
    {
        Sheet sheet;
        sheet.open(newDestination());
        // Mounts an exFAT drive over the "stick" folder. A non-empty skipReason means the mount is
        // not possible here, and the test is skipped.
        const test::FuseDrive drive(
            test::FuseDrive::Format::ExFat, sheet.hub.files.mkdir(QStringLiteral("stick")));
        if (!drive.skipReason().isEmpty())
            QSKIP(qPrintable(drive.skipReason()));
        auto* block = sheet.view->locationSection()->folderBlock();
        QVERIFY(!block->fileSystemNote()->isVisible());

        sheet.prompts.openPath = sheet.hub.files.mkdir(QStringLiteral("stick/Backups"));
        QTest::mouseClick(block->chooseButton(), Qt::LeftButton);
        // The drive is judged asynchronously after the folder is chosen, so the note is waited
        // for.
        MV_TRY_VERIFY(block->fileSystemNote()->isVisible());
        QVERIFY2(block->fileSystemNote()->text().startsWith(
                     "This drive is formatted exFAT, which keeps no permissions, owners, links"),
            qPrintable(block->fileSystemNote()->text()));
        MV_TRY_VERIFY(showsWhole(*block->fileSystemNote()));
        QVERIFY(test::saveLightAndDark(*sheet.view, "destination-editor-exfat"));

        // A folder outside the drive makes the note disappear.
        sheet.prompts.openPath = sheet.hub.files.mkdir(QStringLiteral("Photos"));
        QTest::mouseClick(block->chooseButton(), Qt::LeftButton);
        QVERIFY(!block->fileSystemNote()->isVisible());
    }

    // Network: its own label and symbol; a folder inside the source is refused in the footer and the sheet
    // stays open with nothing handed back; a cancelled panel changes nothing.
    void networkFlow()
    {
        Sheet sheet;
        // Opened as an existing destination. The name "Share" is not a default name, so choosing a
        // folder keeps it, as checked below.
        sheet.open(newDestination(DestinationKind::local, "Share"), false);
        sheet.pickKind(DestinationKind::network);
        QCOMPARE(sheet.view->kindTile()->symbol(), "network");
        const QStringList texts = test::visibleTexts(*sheet.view);
        QVERIFY(texts.contains("Mounted share folder"));
        QVERIFY(texts.contains("Mounted network share"));

        // This folder lies inside the job's source folder that open made, so saving must fail with
        // an overlap.
        sheet.prompts.openPath = sheet.hub.files.mkdir(QStringLiteral("source/inner"));
        QTest::mouseClick(sheet.view->locationSection()->folderBlock()->chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet.view->locationSection()->nameField()->text(), "Share");
        // The folder is checked on a worker: the footer says so until the answer, and Save waits.
        test::HeldWorkers workers;
        QTest::mouseClick(sheet.view->primaryButton(), Qt::LeftButton);
        QCOMPARE(sheet.view->footerMessage(), "Checking the destination\u2026");
        QVERIFY(!sheet.view->primaryButton()->isEnabled());
        workers.release();
        sheet.waitForSave();
        QCOMPARE(sheet.view->footerMessage(), "The source and destination overlap.");
        QVERIFY(sheet.saved.isEmpty());
        QVERIFY(sheet.view->isVisible());

        // An empty openPath stands for a panel the person cancelled. The earlier path must stay.
        sheet.prompts.openPath.clear();
        QTest::mouseClick(sheet.view->locationSection()->folderBlock()->chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet.state().path, sheet.hub.files.filePath(QStringLiteral("source/inner")));
    }

    // SSH against the test server: typed fields, a test from the button, "Add" only for the tested settings.
    void sshFlow()
    {
        // A live SSH server, and a local folder for the remote side whose "docs" folder does not
        // exist yet. That is why the first test reports a missing folder.
        const test::SshServer server;
        const test::TempDir remote;
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::local, "NAS"));
        sheet.pickKind(DestinationKind::ssh);
        QVERIFY(sheet.ssh().isVisible());
        QVERIFY(!sheet.view->locationSection()->folderBlock()->isVisible());
        QCOMPARE(sheet.view->kindTile()->symbol(), "server.rack");
        sheet.type(sheet.ssh().hostField(), server.host());
        sheet.type(sheet.ssh().userField(), test::SshServer::user());
        // Typed as plain digits, and read back as a number by the state check below.
        sheet.type(sheet.ssh().portField(), QString::number(server.port()));
        sheet.type(sheet.ssh().remoteFolderField(), remote.filePath(QStringLiteral("docs")));
        sheet.type(sheet.ssh().identityField(), server.identityFile());
        QCOMPARE(sheet.state().port, server.port());
        QVERIFY(sheet.ssh().createFolderButton()->isHidden()); // no button before a test has failed
        QVERIFY(!sheet.view->primaryButton()->isEnabled());

        // The button turns busy at once, before the test's answer arrives.
        QTest::mouseClick(sheet.ssh().testButton(), Qt::LeftButton);
        QCOMPARE(sheet.ssh().testButton()->title(), "Testing\u2026");
        QVERIFY(sheet.ssh().testButton()->isBusy());
        MV_TRY_VERIFY(!sheet.state().testing);
        QVERIFY(sheet.view->footerMessage().startsWith("Connected, but the folder is missing"));
        QVERIFY(!sheet.ssh().createFolderButton()->isHidden());

        // After the folder is created, the footer reports a writable folder, the create button
        // hides, and the primary button becomes enabled.
        QTest::mouseClick(sheet.ssh().createFolderButton(), Qt::LeftButton);
        MV_TRY_COMPARE(sheet.view->footerMessage(), "Connected. The folder is writable.");
        QCOMPARE(sheet.ssh().testButton()->title(), "Test Connection");
        QVERIFY(sheet.ssh().createFolderButton()->isHidden());
        QVERIFY(sheet.view->primaryButton()->isEnabled());

        // Changing the port away from the tested value disables the primary button, and restoring
        // it enables it again. Saving is tied to the settings that were tested, not merely to a
        // past success.
        sheet.type(sheet.ssh().portField(), QStringLiteral("2222"));
        QVERIFY(!sheet.view->primaryButton()->isEnabled());
        sheet.type(sheet.ssh().portField(), QString::number(server.port()));
        QVERIFY(sheet.view->primaryButton()->isEnabled());

        sheet.clickPrimary();
        QCOMPARE(sheet.saved.size(), 1);
        QCOMPARE(sheet.saved.first().host, server.host());
        QCOMPARE(sheet.saved.first().port, server.port());
        QCOMPARE(sheet.saved.first().path, remote.filePath(QStringLiteral("docs")));
        QCOMPARE(sheet.saved.first().kind, DestinationKind::ssh);
    }

    // A screen reader names every field by the label shown with it, the placeholder being no name: the
    // destination's name, each field of the kind's block, and the steppers and pickers of the rows.
    void fieldsNamedByTheirLabels_data()
    {
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<QStringList>("named");
        // Each row lists the labels that must appear among the accessible names for that kind.
        QTest::newRow("local") << DestinationKind::local << QStringList { "Name", "Retry delay" };
        QTest::newRow("ssh") << DestinationKind::ssh
                             << QStringList { "Name", "Server", "User", "Port", "Remote folder",
                                    "Identity file", "Passphrase (optional)", "Retry delay" };
        QTest::newRow("drive") << DestinationKind::googleDrive
                               << QStringList { "Name", "Folder under Marrowvale", "Retry delay" };
    }
    void fieldsNamedByTheirLabels()
    {
        QFETCH(DestinationKind, kind);
        QFETCH(QStringList, named);
        Sheet sheet;
        sheet.open(newDestination(kind));
        // Retry delay shows only while retries are on.
        sheet.model().edit([](DestinationEditorState& state) { state.retryLimit = 3; });
        // A name starting with "<unnamed" marks a field that has no accessible name.
        const QStringList names = test::accessibleFieldNames(*sheet.view);
        for (const QString& name : names)
            QVERIFY2(!name.startsWith("<unnamed"), qPrintable(names.join(" | ")));
        for (const QString& name : named)
            QVERIFY2(names.contains(name), qPrintable(name + " not in " + names.join(" | ")));
    }

    // The Type segments do without the mouse: a screen reader's press or toggle, Space and Return on a
    // segment, and the arrow key from the chosen one all change the kind. Return on a segment does not save.
    void kindWithoutMouse_data()
    {
        QTest::addColumn<QString>("way");
        // Five ways of choosing the network segment without the mouse.
        for (const char* way : { "press action", "toggle action", "space", "return", "right arrow" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void kindWithoutMouse()
    {
        QFETCH(QString, way);
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::local, "NAS"));
        sheet.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet.view.get()));
        const QList<QPushButton*> segments = sheet.view->kindPicker()->segments();
        QPushButton* network = segments.at(int(DestinationKind::network));
        // The two action ways go through the network segment's accessibility interface, as a
        // screen reader would.
        if (way.endsWith("action")) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(network);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(way == "press action"
                    ? QAccessibleActionInterface::pressAction()
                    : QAccessibleActionInterface::toggleAction());
        } else if (way == "right arrow") {
            // This relies on the network segment coming right after the local one, so one Right
            // press moves focus from local to network.
            QPushButton* local = segments.at(int(DestinationKind::local));
            local->setFocus();
            QTest::keyClick(local, Qt::Key_Right);
            QVERIFY(network->hasFocus());
        } else {
            network->setFocus();
            QTest::keyClick(network, way == "space" ? Qt::Key_Space : Qt::Key_Return);
        }
        // Retried, since the kind may change only after queued events have run.
        MV_TRY_COMPARE(sheet.state().kind, DestinationKind::network);
        QVERIFY(network->isChecked());
        // None of these ways starts a save, hands anything back or closes the sheet.
        QVERIFY(!sheet.model().isSaving());
        QVERIFY(sheet.saved.isEmpty());
        QVERIFY(sheet.view->isVisible());
    }

    // ssh's explanation of a failed test is shown once, whole, in the footer, and can be selected to copy
    // it.
    void failedTestMessageShowsWhole()
    {
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::ssh, "NAS"));
        // A failed-test message with long runs of "@" that cannot be broken at a space, set
        // straight into the state without a server.
        const QString message = QStringLiteral(
            "Could not connect. Check the host, the key and that the host key is in known_hosts. "
            "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@ WARNING: REMOTE HOST "
            "IDENTIFICATION HAS CHANGED! @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
            "Host key verification failed.");
        sheet.model().edit([&](DestinationEditorState& state) {
            state.testSucceeded = false;
            state.testMessage = message;
        });
        // Runs the queued updates so the view shows the new state before its labels are searched.
        QCoreApplication::sendPostedEvents();
        const QList<TextLabel*> shown = labelsShowing(*sheet.view, message);
        // Exactly one label shows the message, so it is neither repeated nor missing.
        QCOMPARE(shown.size(), 1);
        for (TextLabel* label : std::as_const(shown)) {
            QVERIFY(label->isVisible());
            MV_TRY_VERIFY(showsWhole(*label));
            QVERIFY(label->textInteractionFlags().testFlags(
                Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
        }
        QCOMPARE(sheet.view->footerMessage(), message);
        // ssh's unbroken rows of "@" do not push the fields past the sheet's right edge.
        auto* scroll = sheet.view->findChild<QScrollArea*>(QStringLiteral("destinationScroll"));
        QVERIFY(scroll);
        // Equal widths mean the scroll area's content is no wider than what it shows, so nothing
        // has to scroll sideways.
        QCOMPARE(scroll->widget()->width(), scroll->viewport()->width());
    }

    // A port is a plain number however the locale groups digits: as the sheet opens, and once its field is
    // left after typing.
    void portIsNeverGrouped()
    {
        Sheet sheet;
        BackupDestination destination = newDestination(DestinationKind::ssh, "NAS");
        // 56419 is a number that the locale would group, which the next check confirms, so the
        // field's ungrouped text proves something.
        destination.port = 56419;
        sheet.open(destination, false);
        QCOMPARE(QLocale().toString(56419), "56,419");
        QCOMPARE(sheet.ssh().portField()->text(), "56419");
        // Typed grouped: the state takes the number 2222.
        sheet.type(sheet.ssh().portField(), QStringLiteral("2,222"));
        QCOMPARE(sheet.state().port, 2222);
        // Emitting editingFinished stands for leaving the field, after which the field shows the
        // number ungrouped.
        Q_EMIT sheet.ssh().portField()->lineEdit()->editingFinished();
        QCOMPARE(sheet.ssh().portField()->text(), "2222");
    }

    // "Save Key" stores the passphrase and empties the field; Cancel after typing one stores nothing.
    void passphraseInTheSheet()
    {
        Sheet sheet;
        const BackupDestination destination = newDestination(DestinationKind::ssh, "NAS");
        // Deletes any passphrase stored for this destination when the test ends, including when a
        // check fails early.
        const auto cleanUp = qScopeGuard([&] { KeychainService::deletePassphrase(destination.id); });
        sheet.open(destination);
        QVERIFY(!sheet.ssh().saveKeyButton()->isEnabled());
        sheet.type(sheet.ssh().passphraseField(), QStringLiteral("typed only"));
        // Return belongs to the primary button alone, which an untested server leaves disabled.
        QTest::keyClick(sheet.ssh().passphraseField()->lineEdit(), Qt::Key_Return);
        QCOMPARE(sheet.state().kind, DestinationKind::ssh);
        QVERIFY(sheet.saved.isEmpty());
        QVERIFY(sheet.view->isVisible());
        QCOMPARE(sheet.ssh().passphraseField()->lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(sheet.ssh().saveKeyButton()->isEnabled());
        QTest::mouseClick(sheet.view->cancelButton(), Qt::LeftButton);
        QCOMPARE(sheet.cancelled, 1);
        QVERIFY(sheet.saved.isEmpty());
        // Cancel leaves the keyring without a passphrase for this destination.
        QCOMPARE(KeychainService::passphrase(destination.id), std::nullopt);

        // Reopens the same destination in a fresh sheet; the previous view is destroyed by the
        // replacement.
        sheet.open(destination);
        sheet.type(sheet.ssh().passphraseField(), QStringLiteral("kept"));
        QTest::mouseClick(sheet.ssh().saveKeyButton(), Qt::LeftButton);
        // Storing in the keyring is asynchronous, so the footer is waited for. Afterwards the
        // field is emptied and "Save Key" is disabled again.
        MV_TRY_COMPARE(sheet.view->footerMessage(), "Passphrase saved in the keyring.");
        QCOMPARE(sheet.ssh().passphraseField()->text(), QString());
        QVERIFY(!sheet.ssh().saveKeyButton()->isEnabled());
        QVERIFY(sheet.ssh().createFolderButton()->isHidden());
        QCOMPARE(KeychainService::passphrase(destination.id), "kept");
    }

    // Google Drive: the warning while no client is configured; signed in, the account and its chip, and the
    // folder name taken from the destination's name.
    void googleDriveFlow()
    {
        Sheet sheet;
        sheet.open(newDestination(DestinationKind::local, "Work"));
        sheet.pickKind(DestinationKind::googleDrive);
        // Before any sign-in: the warning shows, the account row is hidden, and the folder name
        // follows the destination's name, "Work".
        auto* google = sheet.view->locationSection()->googleBlock();
        QVERIFY(google->isVisible());
        QVERIFY(google->notConfiguredLabel()->isVisible());
        QVERIFY(!google->accountRow()->isVisible());
        QCOMPARE(google->folderField()->text(), "Work");
        QCOMPARE(sheet.view->kindTile()->symbol(), "cloud.fill");
        QVERIFY(!sheet.view->primaryButton()->isEnabled());

        // The sign-in happens while the sheet is open, so the sheet's response to it is waited
        // for.
        signInToGoogle(sheet.hub);
        MV_TRY_VERIFY(sheet.view->primaryButton()->isEnabled());
        QVERIFY(!google->notConfiguredLabel()->isVisible());
        QCOMPARE(google->accountLabel()->text(), "ann@example.com");
        QVERIFY(google->signedInChip()->isVisible());
        QVERIFY(!google->signInButton()->isVisible());
        // The mode picker offers "Versioned" for this kind.
        QVERIFY(sheet.mode().modePicker()->findText("Versioned") >= 0);

        // The typed folder name replaces the one taken from the destination's name, and is what
        // gets saved. A Drive destination saves no path.
        sheet.type(google->folderField(), QStringLiteral("Projects"));
        sheet.clickPrimary();
        QCOMPARE(sheet.saved.size(), 1);
        QCOMPARE(sheet.saved.first().googleFolderName, "Projects");
        QCOMPARE(sheet.saved.first().path, QString());
        QCOMPARE(sheet.saved.first().googleAccount, "ann@example.com");
    }

    // An account whose refresh token is gone offers "Sign In" again.
    void googleAccountWithoutToken()
    {
        Sheet sheet;
        // Built and signed in before the sheet opens, so the token's removal is already known when
        // it opens.
        sheet.hub.build();
        signInToGoogle(sheet.hub);
        GoogleCredentialStore& credentials = sheet.hub.state->googleCredentials();
        QVERIFY(QCoro::waitFor(credentials.remove(QString(GoogleCredentialStore::refreshToken))));
        // Read back here, the token is known to be gone when the sheet opens: the sheet then leaves no
        // keyring read running when the test ends and its keyring goes away.
        QVERIFY(!QCoro::waitFor(credentials.read(QString(GoogleCredentialStore::refreshToken))));
        // The keyring lookup count before opening. Equal after opening means opening did no lookup
        // of its own.
        const int lookups = sheet.hub.secrets.lookups.load();
        sheet.open(newDestination(DestinationKind::googleDrive, "Work"));
        QCOMPARE(sheet.hub.secrets.lookups.load(), lookups);
        auto* google = sheet.view->locationSection()->googleBlock();
        QCOMPARE(google->accountLabel()->text(), "ann@example.com");
        // With the token gone, the account is still named, but its symbol, the "Sign In" button
        // and the disabled primary button show that it must sign in again.
        QCOMPARE(google->accountSymbol()->symbol(), "person.crop.circle.badge.questionmark");
        QVERIFY(google->signInButton()->isVisible());
        QVERIFY(!google->signedInChip()->isVisible());
        QVERIFY(!sheet.view->primaryButton()->isEnabled());
    }

    // Following the job's schedule shows it read-only; switching off shows the destination's own rows, and
    // both the flag and the own schedule are saved.
    void scheduleRows()
    {
        Sheet sheet;
        BackupDestination destination = newDestination();
        // An existing folder, so the save's disk checks pass.
        destination.path = sheet.hub.files.mkdir(QStringLiteral("target"));
        destination.usesJobSchedule = true;
        destination.schedule.kind = ScheduleKind::weekly;
        BackupSchedule jobSchedule;
        jobSchedule.kind = ScheduleKind::daily;
        // An existing destination that follows the job's daily schedule while holding its own
        // weekly one.
        sheet.open(destination, false, BackupMode::incremental, jobSchedule);
        auto* schedule = sheet.view->scheduleSection();
        QVERIFY(schedule->jobFrequencyRow()->isVisible());
        QVERIFY(!schedule->ownScheduleRows()->isVisible());
        const QStringList texts = test::visibleTexts(*sheet.view);
        QVERIFY(texts.contains(jobSchedule.summary()));
        QVERIFY(texts.contains("This destination runs on the job schedule (" + jobSchedule.summary()
            + "). Turn this off to set one here."));
        QVERIFY(texts.contains("Schedules run while Marrowvale is running and the computer is awake."));

        // Switching off shows the destination's own rows with its weekly schedule kept, and saving
        // keeps both the flag and that schedule.
        schedule->followSwitch()->click();
        QVERIFY(!schedule->jobFrequencyRow()->isVisible());
        QVERIFY(schedule->ownScheduleRows()->isVisible());
        QCOMPARE(schedule->ownScheduleRows()->schedule().kind, ScheduleKind::weekly);
        sheet.clickPrimary();
        QCOMPARE(sheet.saved.size(), 1);
        QCOMPARE(sheet.saved.first().usesJobSchedule, false);
        QCOMPARE(sheet.saved.first().schedule.kind, ScheduleKind::weekly);
    }

    void modeRows_data()
    {
        QTest::addColumn<BackupMode>("jobMode");
        QTest::addColumn<std::optional<BackupMode>>("modeOverride");
        QTest::addColumn<std::optional<qint64>>("retryLimit");
        QTest::addColumn<qint64>("settingsRetries");
        QTest::addColumn<bool>("snapshots");
        QTest::addColumn<bool>("retryDelay");
        QTest::addColumn<bool>("mirrorWarning");
        using M = BackupMode;
        const std::optional<M> none;
        const std::optional<qint64> byDefault;
        QTest::newRow("versioned job")
            << M::versioned << none << byDefault << qint64(3) << true << true << false;
        QTest::newRow("versioned job, incremental here") << M::versioned << std::optional(M::incremental)
                                                         << byDefault << qint64(3) << false << true << false;
        QTest::newRow("versioned here") << M::incremental << std::optional(M::versioned) << byDefault
                                        << qint64(3) << true << true << false;
        QTest::newRow("mirror job shows no warning")
            << M::mirror << none << byDefault << qint64(3) << false << true << false;
        QTest::newRow("mirror here") << M::incremental << std::optional(M::mirror) << byDefault << qint64(3)
                                     << false << true << true;
        QTest::newRow("no retries") << M::incremental << none << std::optional<qint64>(0) << qint64(3)
                                    << false << false << false;
        QTest::newRow("default of none")
            << M::incremental << none << byDefault << qint64(0) << false << false << false;
        QTest::newRow("own retries over a default of none")
            << M::incremental << none << std::optional<qint64>(2) << qint64(0) << false << true << false;
    }
    void modeRows()
    {
        QFETCH(BackupMode, jobMode);
        QFETCH(std::optional<BackupMode>, modeOverride);
        QFETCH(std::optional<qint64>, retryLimit);
        QFETCH(qint64, settingsRetries);
        QFETCH(bool, snapshots);
        QFETCH(bool, retryDelay);
        QFETCH(bool, mirrorWarning);
        Sheet sheet;
        // Built first so the settings' retry count is in place before the sheet opens.
        sheet.hub.build();
        sheet.hub.settings([&](AppSettings& settings) { settings.retryAttempts = settingsRetries; });
        BackupDestination destination = newDestination();
        destination.modeOverride = modeOverride;
        destination.retryLimit = retryLimit;
        sheet.open(destination, true, jobMode);
        QCOMPARE(sheet.mode().retentionRow()->isVisible(), snapshots);
        QCOMPARE(sheet.mode().retryDelayRow()->isVisible(), retryDelay);
        QCOMPARE(sheet.mode().mirrorWarningRow()->isVisible(), mirrorWarning);
        // The first retries entry names the settings default, whichever row is run.
        QCOMPARE(sheet.mode().retriesPicker()->itemText(0),
            "Use default (" + QString::number(settingsRetries) + ")");
    }

    // The pickers and steppers as a person uses them: the entries, the mirror acknowledgement and the
    // stepper bounds, and a default retry count that follows the settings while the sheet is open.
    void modeControls()
    {
        Sheet sheet;
        BackupDestination destination = newDestination();
        destination.path = sheet.hub.files.mkdir(QStringLiteral("target"));
        sheet.open(destination, true, BackupMode::versioned);
        QComboBox* mode = sheet.mode().modePicker();
        QStringList modes;
        for (int i = 0; i < mode->count(); ++i)
            modes << mode->itemText(i);
        // The first mode entry names the job's mode, here versioned.
        QCOMPARE(
            modes, (QStringList { "Use job mode (Versioned)", "Incremental copy", "Mirror", "Versioned" }));
        QStringList retries;
        for (int i = 0; i < sheet.mode().retriesPicker()->count(); ++i)
            retries << sheet.mode().retriesPicker()->itemText(i);
        // The retries entries: the settings default, none, then 1 to 5.
        QCOMPARE(retries, (QStringList { "Use default (3)", "No retries", "1", "2", "3", "4", "5" }));

        // Two Down presses from "Use job mode" pass "Incremental copy" and land on "Mirror".
        QTest::keyClick(mode, Qt::Key_Down);
        QTest::keyClick(mode, Qt::Key_Down);
        QCOMPARE(sheet.state().modeOverride, std::optional(BackupMode::mirror));
        QVERIFY(sheet.mode().mirrorWarningRow()->isVisible());
        // Picking mirror leaves the acknowledgement checked, so saving stays possible. Unchecking
        // it disables the primary button.
        QVERIFY(sheet.mode().mirrorCheckbox()->isChecked());
        QVERIFY(sheet.view->primaryButton()->isEnabled());
        sheet.mode().mirrorCheckbox()->click();
        QVERIFY(!sheet.view->primaryButton()->isEnabled());
        // save is called directly, past the disabled button, so the footer shows why the save is
        // refused. The click afterwards checks the acknowledgement again so the final save
        // succeeds.
        sheet.view->save();
        sheet.waitForSave();
        QCOMPARE(sheet.view->footerMessage(), "Confirm that mirror can delete files at this destination.");
        sheet.mode().mirrorCheckbox()->click();

        QSpinBox* delay = sheet.mode().retryDelayStepper();
        QCOMPARE(delay->value(), 30);
        QCOMPARE(delay->text(), "30s");
        // One Up step goes from 30 to 40 seconds; the stepper's bounds are 10 and 300.
        QTest::keyClick(delay, Qt::Key_Up);
        QCOMPARE(sheet.state().retryDelay, 40);
        QCOMPARE(delay->minimum(), 10);
        QCOMPARE(delay->maximum(), 300);
        QSpinBox* retention = sheet.mode().retentionStepper();
        QCOMPARE(retention->minimum(), 2);
        QCOMPARE(retention->maximum(), 60);

        // The settings change while the sheet is open. The default entry follows it, and with no
        // retries the delay row hides.
        sheet.hub.settings([](AppSettings& settings) { settings.retryAttempts = 0; });
        MV_TRY_COMPARE(sheet.mode().retriesPicker()->itemText(0), "Use default (0)");
        QVERIFY(!sheet.mode().retryDelayRow()->isVisible());
        sheet.clickPrimary();
        QCOMPARE(sheet.saved.size(), 1);
        QCOMPARE(sheet.saved.first().modeOverride, std::optional(BackupMode::mirror));
        QCOMPARE(sheet.saved.first().retryDelaySeconds, 40); // kept though its row is hidden
    }

    // The sheet of each kind, light and dark, for a reviewer.
    void screenshots_data()
    {
        QTest::addColumn<DestinationKind>("kind");
        QTest::newRow("local") << DestinationKind::local;
        QTest::newRow("network") << DestinationKind::network;
        QTest::newRow("ssh") << DestinationKind::ssh;
        QTest::newRow("googleDrive") << DestinationKind::googleDrive;
    }
    void screenshots()
    {
        QFETCH(DestinationKind, kind);
        Sheet sheet;
        // Every kind's fields are filled, with a long path, so each kind's block shows realistic
        // values.
        BackupDestination destination = newDestination(kind, QStringLiteral("Backup SSD"));
        destination.path
            = QStringLiteral("/media/ann/Backup SSD/Marrowvale/Documents and Settings/Archive 2024");
        destination.host = QStringLiteral("nas.local");
        destination.user = QStringLiteral("backup");
        destination.googleFolderName = QStringLiteral("Documents");
        destination.modeOverride = BackupMode::versioned;
        // Only the local sheet opens as new; the others open as existing destinations.
        sheet.open(destination, kind == DestinationKind::local);
        // The SSH sheet shows a failed test, so its picture includes the message in the footer.
        if (kind == DestinationKind::ssh) {
            sheet.model().edit([](DestinationEditorState& state) {
                state.testSucceeded = false;
                state.testMessage
                    = QStringLiteral("Could not connect. Check the host, the key and that the host "
                                     "key is in known_hosts.\nHost key verification failed.");
            });
        }
        QCoreApplication::sendPostedEvents(); // lay out what the last changes showed and hid
        if (kind == DestinationKind::ssh) {
            // The picture waits for the layout to give the test's outcome all its lines.
            for (TextLabel* label : labelsShowing(*sheet.view, *sheet.state().testMessage))
                MV_TRY_VERIFY(showsWhole(*label));
        }
        // One pair of pictures per kind, named after the kind.
        QVERIFY(test::saveLightAndDark(*sheet.view, "destination-editor-" + toString(kind)));
    }
};

MV_UI_TEST_MAIN(tst_DestinationEditorView)

#include "tst_DestinationEditorView.moc"

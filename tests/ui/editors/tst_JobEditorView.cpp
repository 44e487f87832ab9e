/*
 * Qt Test suite for the job editor sheet, JobEditorView. Each test builds a JobEditorHarness,
 * opens the view on a new-job or existing-job context, and drives it with synthetic keys, clicks,
 * drag events or direct model calls. It then checks the widgets, the draft in view.model(), the
 * requests the harness recorded in h.sheets and h.prompts, and the configuration bytes on disk.
 * initTestCase writes the small file tree in m_files that existingJob and the data rows point at;
 * Qt Test runs it before every other slot. Each *_data slot feeds rows to the test of the same
 * name through QFETCH.
 */
#include "model/Format.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/ui/AccessibleFields.h"
#include "support/ui/FocusProbe.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/editors/DestinationRow.h"
#include "ui/editors/ExclusionsSection.h"
#include "ui/editors/FlowChips.h"
#include "ui/editors/JobDestinationsSection.h"
#include "ui/editors/JobEditorHarness.h"
#include "ui/editors/JobScheduleSection.h"
#include "ui/editors/ModeRow.h"
#include "ui/editors/ModeSection.h"
#include "ui/editors/NameAndSourceSection.h"
#include "ui/editors/ScheduleFrequencyRows.h"
#include "ui/editors/SourceCard.h"
#include "ui/editors/SourceDropZone.h"
#include "ui/editors/TransferOptionsSection.h"
#include "ui/kit/CountCapsule.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace mv;

// These declarations let QVariant hold the three types, which QTest::addColumn and QFETCH need for
// the data-driven tests below.
Q_DECLARE_METATYPE(mv::BackupJob)
Q_DECLARE_METATYPE(mv::BackupDestination)
Q_DECLARE_METATYPE(mv::BackupMode)

namespace {

using Harness = test::JobEditorHarness;

// Searches every MVButton below root, at any depth, and returns the first one whose title matches
// and that is shown within root. A hidden button with the same title is skipped. Returns nullptr
// when nothing matches.
MVButton* button(const QWidget& root, const QString& title)
{
    for (MVButton* candidate : root.findChildren<MVButton*>()) {
        if (candidate->title() == title && candidate->isVisibleTo(&root))
            return candidate;
    }
    return nullptr;
}

// setCurrentIndex does not emit activated, which Qt sends only when a user picks an item. The
// signal is therefore emitted by hand, so that the combo box behaves as if the index had been
// chosen with the mouse.
void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// A drag of `urls` entering the sheet and dropped on it, as a file manager would send it.
void drop(JobEditorView& view, const QList<QUrl>& urls)
{
    // Both events are sent synchronously and only borrow the stack-held mime data, which outlives
    // them. The point is in the view's own coordinates.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(380, 200);
    // Enter goes before drop, as in a real drag; newBackupFlow shows the enter alone turning
    // isDropTarget on and the drop turning it off.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &dropped);
}

BackupDestination destinationAt(const QString& name, const QString& path)
{
    // Gives a local destination with a name and path that follows the job's schedule, so its row
    // shows the job schedule, as newBackupFlow checks with "Manual" and then "Daily at 02:00".
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = name;
    destination.path = path;
    destination.usesJobSchedule = true;
    return destination;
}

// Gives an ssh destination named "NAS" with user "backup". folderOfAnotherJob_data varies only the
// host, to tell one server folder from another.
BackupDestination serverFolder(const QString& host, const QString& path)
{
    BackupDestination destination = destinationAt(QStringLiteral("NAS"), path);
    destination.kind = DestinationKind::ssh;
    destination.host = host;
    destination.user = QStringLiteral("backup");
    return destination;
}

// Gives a Google Drive destination with an empty path. It is told apart only by folder name and
// account: the data rows refuse the same pair and accept a change in either one.
BackupDestination driveFolder(const QString& folder, const QString& account)
{
    BackupDestination destination = destinationAt(QStringLiteral("Drive"), {});
    destination.kind = DestinationKind::googleDrive;
    destination.googleFolderName = folder;
    destination.googleAccount = account;
    return destination;
}

// Returns the capsule's number only while it is visible within the header, and -1 otherwise. A
// hidden count is thus distinguishable from a shown 0, which a new job's destinations header
// expects.
qint64 headerCount(SectionHeader* header)
{
    return header->countCapsule()->isVisibleTo(header) ? header->countCapsule()->count() : -1;
}

} // namespace

// One object carries the whole suite. The private slots are the tests, and m_files is the shared
// folder that every test reads but only initTestCase writes.
class tst_JobEditorView : public QObject {
    Q_OBJECT

    test::TempDir m_files;
    // Set by initTestCase. sourceOnExternalVolume skips itself when this is false.
    bool m_canMount = false;

    // An existing job on a real source with one destination folder.
    BackupJob existingJob(BackupMode mode = BackupMode::incremental) const
    {
        // The source is the Documents folder from initTestCase, which holds only b.txt ("beta", 4
        // bytes), so editingScreens expects a size line of Format::bytes(4).
        BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
        job.name = QStringLiteral("Documents");
        job.source.path = m_files.filePath(QStringLiteral("Documents"));
        job.source.displayName = QStringLiteral("Documents");
        job.destinations
            = { destinationAt(QStringLiteral("Backup Drive"), m_files.filePath(QStringLiteral("ssd"))) };
        job.mode = mode;
        return job;
    }

private Q_SLOTS:
    // Every Tab stop of the editor, a new job's and a stored one's, is a named control that shows its focus
    // ring; the scroll areas take no stop of their own.
    void everyTabStopIsNamedAndShowsItsFocus()
    {
        // One harness serves both contexts in turn, the new job first and then the stored one.
        Harness h;
        // The hub stores a job named Documents with one incremental destination named Home NAS, so
        // the existing context has a destination row to tab through.
        const BackupJob stored = h.hub.addJob(
            QStringLiteral("Documents"), { { QStringLiteral("Home NAS"), BackupMode::incremental } });
        for (const JobEditorContext& context :
            { JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()),
                JobEditorContext::existing(stored) }) {
            JobEditorView& view = h.open(context);
            // Focus checks need the window to be active, so the test waits for activation before
            // walking the Tab stops.
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            // unclearTabStops returns one description per offending stop. An empty list passes,
            // and otherwise the list is joined one per line as the failure message.
            const QStringList unclear = test::unclearTabStops(view);
            QVERIFY2(unclear.isEmpty(), qPrintable(unclear.join(QLatin1Char('\n'))));
        }
    }

    // Tab goes through the sheet from top to bottom and round again, reaching every control, the rows made
    // while it is open among them (a pattern's chip, added last), and each control it reaches is scrolled
    // into sight (the pictures show the chip's button reached by Tab).
    void tabFollowsTheSheetTopToBottom()
    {
        Harness h;
        // Two destinations in different modes give the stored context two destination rows to walk
        // through.
        const BackupJob stored = h.hub.addJob(QStringLiteral("Documents"),
            { { QStringLiteral("Home NAS"), BackupMode::incremental },
                { QStringLiteral("USB Stick"), BackupMode::mirror } });
        for (const JobEditorContext& context :
            { JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()),
                JobEditorContext::existing(stored) }) {
            JobEditorView& view = h.open(context);
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            ExclusionsSection* exclusions = view.exclusionsSection();
            // A pattern is typed and added before the walk, so the chip created while the sheet is
            // open must also appear in the Tab order.
            QTest::keyClicks(exclusions->patternField()->lineEdit(), QStringLiteral("*.psd"));
            QTest::mouseClick(exclusions->addButton(), Qt::LeftButton);
            QVERIFY(exclusions->chips());
            const QList<test::TabStop> stops = test::walkTabStops(view);
            // Three kinds of fault end up in one list: stops out of reading order, controls Tab
            // never reached, and, from the loop below, stops that were not scrolled into view.
            QStringList faults = test::outOfReadingOrder(stops) + test::unreachedControls(view, stops);
            for (const test::TabStop& stop : stops) {
                if (!stop.inView)
                    faults.append(stop.describe());
            }
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        }
        // After the loop, the test uses the harness's current view. Whichever context it was
        // opened on, *.psd was added to it in the loop.
        JobEditorView& view = *h.view;
        // Tabbing starts at Save, so reaching the chip's remove button shows that Tab wraps round
        // from the bottom of the sheet.
        view.saveButton()->setFocus(Qt::TabFocusReason);
        QWidget* remove = view.exclusionsSection()->chips()->removeButton(QStringLiteral("*.psd"));
        // The walk is capped at 60 presses. A remove button that Tab never reaches therefore fails
        // the QVERIFY below instead of looping forever.
        for (int press = 0; press < 60 && QApplication::focusWidget() != remove; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() == remove);
        QVERIFY(test::saveLightAndDark(view, "job-editor-chip-by-tab"));
    }

    void initTestCase()
    {
        // Entering a private mount namespace may fail, for example without root. Only the
        // external-volume test depends on it.
        m_canMount = test::enterPrivateMountNamespace();
        // The file sizes are used by later checks: "alpha" is 5 bytes, so Photos measures
        // Format::bytes(5), and "beta" makes Documents 4 bytes.
        m_files.write(QStringLiteral("Photos/a.txt"), "alpha");
        m_files.write(QStringLiteral("Documents/b.txt"), "beta");
        // notes.txt is a plain file, used by drops to offer something that is not a folder.
        m_files.write(QStringLiteral("notes.txt"), "a file");
        // ssd and usb are empty folders that serve as local destinations, separate from any
        // source.
        m_files.mkdir(QStringLiteral("ssd"));
        m_files.mkdir(QStringLiteral("usb"));
    }

    // The road of a new job: a folder dropped, its size measured, a destination added, a daily schedule, and
    // Create Backup writes the job to disk.
    void newBackupFlow()
    {
        Harness h;
        // GatedSize holds back the size result until its gate is released, so the "Measuring…"
        // state can be seen before the real size.
        test::GatedSize size;
        JobEditorView& view = h.open(
            JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()), size.function());
        // A new job starts with no mode chip, a disabled Save and the drop zone in place of a
        // source card.
        QCOMPARE(view.title(), "New Backup");
        QCOMPARE(view.subtitle(), "Choose a folder, then where its copies should live.");
        QVERIFY(!view.modeChip()->isVisible());
        QVERIFY(!view.saveButton()->isEnabled());
        QVERIFY(view.nameAndSource()->dropZone()->isVisible());
        QVERIFY(test::saveLightAndDark(view, "job-editor-new"));

        // Only the enter event is sent first, so the drop-target highlight and its text can be
        // checked before the drop.
        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(m_files.filePath(QStringLiteral("Photos"))) });
        QDragEnterEvent enter(QPoint(380, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(view.isDropTarget());
        QVERIFY(test::visibleTexts(*view.nameAndSource()).contains("Drop to use this folder"));
        QVERIFY(test::saveLightAndDark(view, "job-editor-drop-target"));
        // The helper sends its own enter and then the drop. After it, the highlight must be gone.
        drop(view, mime.urls());
        QVERIFY(!view.isDropTarget());

        SourceCard* card = view.nameAndSource()->sourceCard();
        MV_TRY_VERIFY(card->isVisible());
        // The job takes the folder's name once the folder is resolved.
        MV_TRY_COMPARE(view.nameAndSource()->nameField()->text(), "Photos");
        // Here the source path is set while the size is still gated, so the size line still reads
        // "Measuring…".
        QCOMPARE(view.model().draft().source.path, m_files.filePath(QStringLiteral("Photos")));
        QCOMPARE(card->sizeLine(), "Measuring\u2026");
        size.gate->release();
        MV_TRY_COMPARE(card->sizeLine(), Format::bytes(5));
        // The mode chip appears once a source is set and shows the default mode, Incremental.
        QVERIFY(view.modeChip()->isVisible());
        QCOMPARE(view.modeChip()->text(), "Incremental");

        JobDestinationsSection* destinations = view.destinationsSection();
        // The count capsule is visible even at zero, so headerCount returns 0 and not -1.
        QCOMPARE(headerCount(destinations->header()), 0);
        // The "+" beside the title says what it does, to a screen reader as in its tooltip.
        QCOMPARE(destinations->header()->actionButton()->accessibleName(), "Add Destination");
        QCOMPARE(destinations->header()->actionButton()->toolTip(), "Add Destination");
        // Clicking Add Destination records the sheet's context in h.sheets. It is new, its name
        // defaults to "Backup Drive", and it carries the source path.
        QTest::mouseClick(button(*destinations, QStringLiteral("Add Destination")), Qt::LeftButton);
        QVERIFY(h.sheets.context && h.sheets.context->isNew);
        QCOMPARE(h.sheets.context->destination.name, "Backup Drive");
        QCOMPARE(h.sheets.sourcePath, m_files.filePath(QStringLiteral("Photos")));
        QVERIFY(view.destinationSheet() && view.destinationSheet()->isVisible());
        // The sheet's answer is simulated by copying its destination, giving it the ssd path and
        // passing it to onSave. The sheet then closes.
        BackupDestination answered = h.sheets.context->destination;
        answered.path = m_files.filePath(QStringLiteral("ssd"));
        h.sheets.onSave(answered);
        MV_TRY_VERIFY(!view.destinationSheet());

        QCOMPARE(destinations->rows().size(), 1);
        QVERIFY(destinations->rows().first()->isVisible());
        QCOMPARE(headerCount(destinations->header()), 1);
        // Row texts in order are name, mode, path and schedule. The schedule reads "Manual"
        // because the row follows the job's schedule.
        QCOMPARE(test::visibleTexts(*destinations->rows().first()),
            (QStringList { "Backup Drive", "Incremental", answered.path, "Manual" }));
        // With both a source and a destination, Save becomes enabled.
        QVERIFY(view.saveButton()->isEnabled());

        // The ScheduleKind value is used as the combo index. The row's last text then changes to
        // the job's new daily time.
        pick(view.jobScheduleSection()->rows()->frequencyPicker(), int(ScheduleKind::daily));
        QCOMPARE(test::visibleTexts(*destinations->rows().first()).last(), "Daily at 02:00");
        // Editing alone stores nothing; the job reaches the store only through Save.
        QVERIFY(h.hub.store.config().jobs.isEmpty());

        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        MV_TRY_COMPARE(view.result(), int(QDialog::Accepted));
        QVERIFY(!view.isVisible());
        // The file may be written after the dialog closes, so the job count in it is checked once
        // the write has landed.
        MV_TRY_COMPARE(h.config().value("jobs").toArray().size(), 1);
        const QJsonObject job = h.config().value("jobs").toArray().first().toObject();
        QCOMPARE(job.value("name").toString(), "Photos");
        QCOMPARE(job.value("source").toObject().value("displayName").toString(), "Photos");
        const QJsonObject saved = job.value("destinations").toArray().first().toObject();
        // The saved destination gains a volume identity and a next run, neither of which the test
        // set.
        QVERIFY(!saved.value("volumeIdentity").toString().isEmpty());
        QVERIFY(!saved.value("nextRun").toString().isEmpty());
        QCOMPARE(job.value("schedule").toObject().value("kind").toString(), "daily");
    }

    // Escape discards every edit; Return does nothing while Save is disabled.
    void escapeDiscards()
    {
        Harness h;
        const BackupJob stored = existingJob();
        h.hub.store.addJob(stored);
        JobEditorView& view = h.open(JobEditorContext::existing(stored));
        QCOMPARE(view.title(), "Edit Backup");
        QCOMPARE(view.subtitle(), "Documents");
        // Typed text is appended to the existing name, and the subtitle follows the name field as
        // it changes.
        QTest::keyClicks(view.nameAndSource()->nameField()->lineEdit(), QStringLiteral(" Old"));
        QCOMPARE(view.subtitle(), "Documents Old");
        // Removing the only destination through the model disables Save, so the Return that
        // follows must leave the sheet open.
        view.model().removeDestination(stored.destinations.first().id);
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(view.isVisible());
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(view.result(), int(QDialog::Rejected));
        QVERIFY(!view.isVisible());
        // After Escape, the store still holds exactly the job as first stored, with neither the
        // new name nor the removed destination.
        QCOMPARE(h.hub.store.config().jobs, QList<BackupJob> { stored });
    }

    void refusedSave_data()
    {
        QTest::addColumn<BackupJob>("job");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("screen");
        BackupJob lineBreaks = existingJob();
        // A name made only of a line break counts as no name.
        lineBreaks.name = QStringLiteral("\n");
        QTest::newRow("name") << lineBreaks << "Give this backup a name."
                              << "name";
        BackupJob gone = existingJob();
        // The source points at a folder that initTestCase never created.
        gone.source.path = m_files.filePath(QStringLiteral("gone"));
        QTest::newRow("source") << gone << "The source folder is not available. Choose it again."
                                << "source";
        BackupJob overlap = existingJob();
        // A destination inside the source folder is refused. The message is prefixed with the
        // destination's name.
        overlap.destinations.first().path = overlap.source.path + QStringLiteral("/copies");
        QTest::newRow("overlap") << overlap << "Backup Drive: The source and destination overlap."
                                 << "overlap";
        BackupJob twice = existingJob();
        // Two ssh destinations with the same host, user and path but different ids and ports are
        // treated as one server folder. Here the ports are 2222 and whatever create() gave.
        BackupDestination server = destinationAt(QStringLiteral("NAS"), QStringLiteral("/srv/backups"));
        server.kind = DestinationKind::ssh;
        server.host = QStringLiteral("nas.local");
        server.user = QStringLiteral("backup");
        BackupDestination again = server;
        again.id = QUuid::createUuid();
        again.port = 2222;
        twice.destinations = { server, again };
        QTest::newRow("server twice") << twice << "Two destinations point at the same server folder."
                                      << "server";
    }

    // A refused Save shows its message in the footer, keeps the sheet open and writes nothing.
    void refusedSave()
    {
        QFETCH(BackupJob, job);
        QFETCH(QString, message);
        QFETCH(QString, screen);
        Harness h;
        // A valid job is stored and saved to disk first, so that the bytes on disk can be compared
        // after the refused Save.
        h.hub.store.addJob(existingJob());
        h.build();
        QVERIFY(h.hub.store.saveNow());
        const QByteArray before = h.configBytes();
        JobEditorView& view = h.open(JobEditorContext::existing(job));
        // Save is enabled even for these jobs, because the refusal comes only when it is clicked.
        QVERIFY(view.saveButton()->isEnabled());
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        MV_TRY_COMPARE(view.footerText(), message);
        QVERIFY(view.isVisible());
        // A refusal leaves no save pending and the file byte-for-byte unchanged.
        QVERIFY(!h.hub.store.hasPendingSave());
        QCOMPARE(h.configBytes(), before);
        // The test waits for the size measurement to end, so the screenshot shows a settled size
        // line.
        MV_TRY_VERIFY(!view.model().sizeLoading());
        QVERIFY(test::saveLightAndDark(view, "job-editor-error-" + screen));

        // Choosing the source again clears the message.
        h.prompts.openPath = m_files.filePath(QStringLiteral("Photos"));
        view.nameAndSource()->chooseSource();
        QCOMPARE(h.prompts.openRequests.last().prompt, "Choose Source");
        QCOMPARE(h.prompts.openRequests.last().title, "Choose the folder Marrowvale should back up.");
        // Once a valid source is chosen, the footer goes back from the error to its standing hint.
        QCOMPARE(view.footerText(),
            "Destinations follow the job schedule unless they set their own. Nothing is deleted unless the "
            "mode "
            "says so.");
    }

    // A source on an external volume says so after its size; one on the system's volume does not.
    void sourceOnExternalVolume()
    {
        if (!m_canMount)
            QSKIP("mounting needs root");
        // A 1 MiB tmpfs is mounted at /mnt for the rest of the test, which gives a source on a
        // volume other than the system's.
        auto volume = test::Mount::tmpfs("/mnt", "size=1m");
        QVERIFY(QDir("/mnt").mkpath("Travel"));
        QFile file("/mnt/Travel/a.txt");
        // The file is 5 bytes, the same size as Photos/a.txt, so the two size lines below differ
        // only by the suffix.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("alpha") == 5);
        file.close();
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        // The source is set through the model rather than by a drop or prompt.
        view.model().setSource("/mnt/Travel");
        MV_TRY_COMPARE(
            view.nameAndSource()->sourceCard()->sizeLine(), Format::bytes(5) + " \u00B7 external volume");
        QVERIFY(test::saveLightAndDark(view, "job-editor-external-source"));
        // Switching back to Photos removes the " · external volume" suffix and leaves the same
        // byte count.
        view.model().setSource(m_files.filePath(QStringLiteral("Photos")));
        MV_TRY_COMPARE(view.nameAndSource()->sourceCard()->sizeLine(), Format::bytes(5));
    }

    // The footer's hint is read whole in the sheet's width: it wraps rather than being cut.
    // A screen reader names every field of the editor by its label, never by the placeholder that goes
    // once something is typed: the job's name and the custom exclusion among them.
    void fieldsAreNamed()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        // Fields without an accessible name are reported under a name starting with "<unnamed",
        // and the test refuses any of them.
        const QStringList names = test::accessibleFieldNames(view);
        for (const QString& name : names)
            QVERIFY2(!name.startsWith("<unnamed"), qPrintable(names.join(" | ")));
        // Both the job's name field and the custom exclusion field must appear under their labels.
        QVERIFY2(names.contains("Name") && names.contains("Custom pattern"), qPrintable(names.join(" | ")));
    }

    void footerHintWraps()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        // Posted events are delivered first, so queued layout work is done before the label's
        // sizes are read.
        QCoreApplication::sendPostedEvents();
        const QString hint = view.footerText();
        QVERIFY(hint.endsWith("Nothing is deleted unless the mode says so."));
        // Exactly one visible label must carry the whole hint text.
        QList<TextLabel*> shown;
        for (TextLabel* label : view.findChildren<TextLabel*>()) {
            if (label->text() == hint && label->isVisible())
                shown.append(label);
        }
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->wordWrap());
        // The label must be at least as tall as its wrapped text needs at its current width, so no
        // line is cut off.
        QVERIFY(shown.first()->height() >= shown.first()->heightForWidth(shown.first()->width()));
    }

    void folderOfAnotherJob_data()
    {
        QTest::addColumn<BackupDestination>("theirs"); // the stored job Photos backs up into this
        QTest::addColumn<BackupDestination>("ours"); // the new job's destination
        QTest::addColumn<bool>("refused");
        // Each row pairs the stored job's destination with the new job's destination and says
        // whether Save must refuse it.
        const QString ssd = m_files.filePath(QStringLiteral("ssd"));
        const BackupDestination drive
            = driveFolder(QStringLiteral("Backups"), QStringLiteral("me@example.com"));
        const BackupDestination nas
            = serverFolder(QStringLiteral("nas.local"), QStringLiteral("/srv/backups"));
        // Local destinations differ only by path. A path nested in the other job's folder is
        // refused, just as the same path is.
        const auto local
            = [](const QString& path) { return destinationAt(QStringLiteral("Backup Drive"), path); };

        QTest::newRow("same Drive folder") << drive << drive << true;
        QTest::newRow("same local folder") << local(ssd) << local(ssd) << true;
        QTest::newRow("folder inside theirs")
            << local(ssd) << local(ssd + QStringLiteral("/documents")) << true;
        QTest::newRow("same server folder") << nas << nas << true;
        QTest::newRow("other local folder")
            << local(ssd) << local(m_files.filePath(QStringLiteral("usb"))) << false;
        QTest::newRow("other Drive folder")
            << drive << driveFolder(QStringLiteral("Photos"), QStringLiteral("me@example.com")) << false;
        // The same Drive folder name under another account counts as a different folder.
        QTest::newRow("other Google account")
            << drive << driveFolder(QStringLiteral("Backups"), QStringLiteral("you@example.com")) << false;
        QTest::newRow("other server")
            << nas << serverFolder(QStringLiteral("backup.example.com"), QStringLiteral("/srv/backups"))
            << false;
    }

    // Two jobs writing into one folder replace each other's files, and a mirror run deletes the other's: Save
    // refuses a destination in a folder another job already backs up into, and writes nothing.
    void folderOfAnotherJob()
    {
        QFETCH(BackupDestination, theirs);
        QFETCH(BackupDestination, ours);
        QFETCH(bool, refused);
        Harness h;
        // Photos is stored and written to disk with "theirs" as its only destination before the
        // editor opens.
        BackupJob photos = existingJob();
        photos.name = QStringLiteral("Photos");
        photos.source.path = m_files.filePath(QStringLiteral("Photos"));
        photos.destinations = { theirs };
        h.hub.store.addJob(photos);
        h.build();
        QVERIFY(h.hub.store.saveNow());
        const QByteArray before = h.configBytes();

        BackupJob documents = existingJob();
        // The new destination gets a new id, so a refusal can come only from the folder it points
        // at, not from a shared id.
        ours.id = QUuid::createUuid();
        documents.destinations = { ours };
        // The context is built directly with a new id, so Documents is saved as a job other than
        // Photos.
        JobEditorView& view = h.open(JobEditorContext { QUuid::createUuid(), documents, true });
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        if (refused) {
            // The message names the job that already uses the folder.
            MV_TRY_COMPARE(
                view.footerText(), "Photos already backs up into this folder. Choose another folder.");
            QVERIFY(view.isVisible());
            QVERIFY(!h.hub.store.hasPendingSave());
            QCOMPARE(h.configBytes(), before);
        } else {
            MV_TRY_COMPARE(view.result(), int(QDialog::Accepted));
            // When accepted, the store holds both jobs.
            QCOMPARE(h.hub.store.config().jobs.size(), 2);
        }
    }

    // A document that already holds two jobs in one folder loads as it is and is not rewritten; the rule
    // speaks only when such a job is saved from the editor.
    void storedSharedFolderIsLeftAsItIs()
    {
        Harness h;
        BackupJob first = existingJob();
        // Both jobs come from existingJob, so both write into the ssd folder. The second gets new
        // ids for itself and its destination, and its own name.
        BackupJob second = existingJob();
        second.id = QUuid::createUuid();
        second.name = QStringLiteral("Documents again");
        second.destinations.first().id = QUuid::createUuid();
        h.hub.store.addJob(first);
        h.hub.store.addJob(second);
        QVERIFY(h.hub.store.saveNow());
        const QByteArray written = h.configBytes();

        // A second store reading the same support folder must load both jobs without error and
        // keep their ids and the shared path.
        ConfigurationStore reloaded(h.hub.support.path());
        QCOMPARE(reloaded.loadError(), std::nullopt);
        const QList<BackupJob>& loaded = reloaded.config().jobs;
        QCOMPARE(loaded.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const BackupJob& stored = h.hub.store.config().jobs.at(i);
            QCOMPARE(loaded.at(i).id, stored.id);
            QCOMPARE(loaded.at(i).destinations.size(), 1);
            QCOMPARE(loaded.at(i).destinations.first().id, stored.destinations.first().id);
            QCOMPARE(loaded.at(i).destinations.first().path, m_files.filePath(QStringLiteral("ssd")));
        }
        // Opening the second job and leaving with Escape must not rewrite the file or leave a save
        // pending in either store.
        h.build();
        JobEditorView& view = h.open(JobEditorContext::existing(second));
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!reloaded.hasPendingSave() && !h.hub.store.hasPendingSave());
        QCOMPARE(h.configBytes(), written);

        // Saving the same job from the editor is refused, and the message names the first job,
        // Documents.
        JobEditorView& again = h.open(JobEditorContext::existing(second));
        QTest::mouseClick(again.saveButton(), Qt::LeftButton);
        MV_TRY_COMPARE(
            again.footerText(), "Documents already backs up into this folder. Choose another folder.");
        QCOMPARE(h.configBytes(), written);
    }

    void mirrorConfirmation_data()
    {
        QTest::addColumn<BackupMode>("opened");
        // Worked cases: a job stored as mirror starts ticked and stays ticked after leaving mirror
        // and coming back. A newly chosen mirror starts unticked. Ticking and then leaving, or
        // pressing mirror again, clears the tick.
        QTest::addColumn<QList<int>>("presses"); // modes pressed in turn; -1 clicks the checkbox
        QTest::addColumn<bool>("ticked");
        using enum BackupMode;
        QTest::newRow("mirror job") << mirror << QList<int> {} << true;
        QTest::newRow("mirror job, versioned, mirror")
            << mirror << QList { int(versioned), int(mirror) } << true;
        QTest::newRow("incremental job, mirror") << incremental << QList { int(mirror) } << false;
        QTest::newRow("ticked") << incremental << QList { int(mirror), -1 } << true;
        QTest::newRow("ticked, versioned, mirror")
            << incremental << QList { int(mirror), -1, int(versioned), int(mirror) } << false;
        QTest::newRow("mirror pressed again")
            << incremental << QList { int(mirror), -1, int(mirror) } << false;
    }

    // Save waits for the confirmation exactly while mirror is chosen and not confirmed.
    void mirrorConfirmation()
    {
        QFETCH(BackupMode, opened);
        QFETCH(QList<int>, presses);
        QFETCH(bool, ticked);
        Harness h;
        JobEditorView& view = h.open(JobEditorContext::existing(existingJob(opened)));
        ModeSection* modes = view.modeSection();
        for (const int press : presses) {
            // A negative entry clicks the confirmation checkbox 6 pixels from its left edge,
            // halfway down. Any other entry clicks the mode row at that index.
            if (press < 0)
                QTest::mouseClick(modes->mirrorCheckbox(), Qt::LeftButton, {},
                    QPoint(6, modes->mirrorCheckbox()->height() / 2));
            else
                QTest::mouseClick(modes->rows()[press], Qt::LeftButton);
        }
        // Every row ends on mirror, so the warning shows and the chip reads "Mirror". Save follows
        // the tick.
        QVERIFY(modes->mirrorWarning()->isVisible());
        QCOMPARE(modes->mirrorCheckbox()->isChecked(), ticked);
        QCOMPARE(view.saveButton()->isEnabled(), ticked);
        QCOMPARE(view.modeChip()->text(), "Mirror");
        // Choosing versioned hides the warning and enables Save whatever the tick was, and that
        // row becomes selected.
        QTest::mouseClick(modes->rows()[int(BackupMode::versioned)], Qt::LeftButton);
        QVERIFY(!modes->mirrorWarning()->isVisible());
        QVERIFY(view.saveButton()->isEnabled());
        QVERIFY(modes->rows()[int(BackupMode::versioned)]->isSelected());
    }

    // The sheet on an existing mirror job with two destinations, one off, and custom patterns.
    void editingScreens()
    {
        Harness h;
        BackupJob job = existingJob(BackupMode::mirror);
        // The second destination is off, has its own mode and follows its own weekly schedule
        // instead of the job's.
        BackupDestination usb
            = destinationAt(QStringLiteral("USB Stick"), m_files.filePath(QStringLiteral("usb")));
        usb.isEnabled = false;
        usb.modeOverride = BackupMode::versioned;
        usb.usesJobSchedule = false;
        usb.schedule.kind = ScheduleKind::weekly;
        job.destinations.append(usb);
        job.options.customExclusions = { QStringLiteral("*.psd"), QStringLiteral("build/") };
        JobEditorView& view = h.open(JobEditorContext::existing(job));
        // The source is Documents, so the size is 4 bytes.
        MV_TRY_COMPARE(view.nameAndSource()->sourceCard()->sizeLine(), Format::bytes(4));
        const QList<DestinationRow*>& rows = view.destinationsSection()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(test::visibleTexts(*rows[0]),
            (QStringList { "Backup Drive", "Mirror", job.destinations[0].path, "Manual" }));
        // The second row shows its override mode, an "Off" marker, its path and its own schedule
        // rather than the job's.
        QCOMPARE(test::visibleTexts(*rows[1]),
            (QStringList { "USB Stick", "Versioned", "Off", usb.path, "Monday at 02:00" }));
        QVERIFY(test::saveLightAndDark(view, "job-editor-editing"));
        // The sheet's scroll area is moved to the destinations and then to its end, so that each
        // screenshot shows another part of the sheet.
        auto* scroll = view.findChild<QScrollArea*>();
        scroll->ensureWidgetVisible(view.destinationsSection(), 0, 0);
        QVERIFY(test::saveLightAndDark(view, "job-editor-editing-destinations"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(test::saveLightAndDark(view, "job-editor-editing-end"));

        // The row's switch turns the destination on; its chip goes.
        QTest::mouseClick(rows[1]->enabledSwitch(), Qt::LeftButton);
        MV_TRY_VERIFY(view.model().draft().destinations[1].isEnabled);
        QVERIFY(!test::visibleTexts(*view.destinationsSection()->rows()[1]).contains("Off"));
        // The pencil opens the editor on a copy; trash removes the row.
        QTest::mouseClick(view.destinationsSection()->rows()[0]->editButton(), Qt::LeftButton);
        QCOMPARE(h.sheets.context->destination, job.destinations[0]);
        QVERIFY(!h.sheets.context->isNew);
        h.sheets.onCancel();
        MV_TRY_VERIFY(!view.destinationSheet());
        // A sheet closed without an answer (Escape) counts as Cancel.
        QTest::mouseClick(view.destinationsSection()->rows()[0]->editButton(), Qt::LeftButton);
        // While the sheet is open, the model holds a destination editor. reject(), as Escape would
        // do, clears it and changes no destination.
        QVERIFY(view.model().destinationEditor());
        view.destinationSheet()->reject();
        QVERIFY(!view.model().destinationEditor());
        QCOMPARE(view.model().draft().destinations.size(), 2);
        // Removing both rows leaves the empty state, and without a destination Save is disabled.
        QTest::mouseClick(view.destinationsSection()->rows()[0]->removeButton(), Qt::LeftButton);
        MV_TRY_COMPARE(view.destinationsSection()->rows().size(), 1);
        QTest::mouseClick(view.destinationsSection()->rows()[0]->removeButton(), Qt::LeftButton);
        MV_TRY_VERIFY(view.destinationsSection()->emptyState());
        QVERIFY(!view.saveButton()->isEnabled());
    }

    // Patterns: trimmed, each once, counted in the header; Return in the field adds nothing; chips remove.
    void exclusionPatterns()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        ExclusionsSection* section = view.exclusionsSection();
        QLineEdit* field = section->patternField()->lineEdit();
        // The header counts the ticked built-in exclusions plus the custom patterns. It starts at
        // 4 with no custom pattern, reaches 5 and then 6 as patterns are added, falls to 5 when
        // git is unticked, and ends at 3.
        QCOMPARE(headerCount(section->header()), 4);
        QVERIFY(!section->chips());

        // Surrounding spaces are typed in on purpose. Return adds nothing, and the Add button
        // stores the trimmed "*.psd" and empties the field.
        QTest::keyClicks(field, QStringLiteral("  *.psd  "));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(view.model().draft().options.customExclusions.isEmpty());
        QTest::mouseClick(section->addButton(), Qt::LeftButton);
        QCOMPARE(view.model().draft().options.customExclusions, QStringList { "*.psd" });
        QCOMPARE(field->text(), "");
        QCOMPARE(headerCount(section->header()), 5);
        QVERIFY(section->chips() && section->chips()->isVisible());

        // An exact duplicate is not added and stays in the field, but "*.PSD" is accepted, so
        // matching is case-sensitive.
        QTest::keyClicks(field, QStringLiteral("*.psd"));
        QTest::mouseClick(section->addButton(), Qt::LeftButton);
        QCOMPARE(field->text(), "*.psd");
        field->clear();
        QTest::keyClicks(field, QStringLiteral("*.PSD"));
        QTest::mouseClick(section->addButton(), Qt::LeftButton);
        QCOMPARE(view.model().draft().options.customExclusions, (QStringList { "*.psd", "*.PSD" }));
        QCOMPARE(headerCount(section->header()), 6);
        QCOMPARE(section->chips()->removeButton("*.psd")->toolTip(), "Remove *.psd");

        // The git checkbox is clicked near its top-left corner, and unticking it lowers the count
        // by one.
        QTest::mouseClick(section->checkbox(BuiltInExclusion::git), Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(headerCount(section->header()), 5);
        QTest::mouseClick(section->chips()->removeButton("*.psd"), Qt::LeftButton);
        MV_TRY_COMPARE(view.model().draft().options.customExclusions, QStringList { "*.PSD" });
        QTest::mouseClick(section->chips()->removeButton("*.PSD"), Qt::LeftButton);
        // Removing the last pattern removes the whole chips area, so chips() returns null again.
        MV_TRY_VERIFY(!section->chips());
        QCOMPARE(headerCount(section->header()), 3);
    }

    // The groups stand two a line, left column first, in their order.
    void exclusionGrid()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        ExclusionsSection* section = view.exclusionsSection();
        // Each checkbox's top-left corner is mapped into the section's coordinates, so rows and
        // columns can be compared across nested layouts.
        const auto at = [section](BuiltInExclusion exclusion) {
            return section->checkbox(exclusion)->mapTo(section, QPoint(0, 0));
        };
        using enum BuiltInExclusion;
        const QList<std::pair<BuiltInExclusion, BuiltInExclusion>> lines { { finderMetadata, git },
            { nodeModules, temporaryFiles }, { trash, caches } };
        // Within each pair, both boxes share a y and the left box has the smaller x. Each pair
        // sits lower than the one before.
        int previousY = -1;
        for (const auto& [left, right] : lines) {
            QCOMPARE(at(left).y(), at(right).y());
            QVERIFY(at(left).x() < at(right).x());
            QVERIFY(at(left).y() > previousY);
            previousY = at(left).y();
        }
        QCOMPARE(section->checkbox(finderMetadata)->text(), "File manager metadata (.DS_Store)");
        // By default, temporary files are excluded and the trash is not.
        QVERIFY(section->checkbox(temporaryFiles)->isChecked() && !section->checkbox(trash)->isChecked());
    }

    void bandwidth_data()
    {
        // "Off" clears a stored limit, so the key disappears from the file. Index 2 writes 5120
        // KB/s, which is 5 × 1024. A stored 2048 matches no choice: the picker shows index -1 and
        // the 2048 is written back unchanged.
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::addColumn<int>("picked"); // -1 leaves the picker alone
        QTest::addColumn<int>("shown");
        QTest::addColumn<QJsonValue>("written");
        QTest::newRow("Off") << std::optional<qint64>(1024) << 0 << 0 << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("5 MB/s") << std::optional<qint64>() << 2 << 2 << QJsonValue(5120);
        QTest::newRow("2048 kept") << std::optional<qint64>(2048) << -1 << -1 << QJsonValue(2048);
    }

    // The picker's choices reach the file; a limit that is none of them shows none and survives a save.
    void bandwidth()
    {
        QFETCH(std::optional<qint64>, stored);
        QFETCH(int, picked);
        QFETCH(int, shown);
        QFETCH(QJsonValue, written);
        Harness h;
        BackupJob job = existingJob();
        job.options.bandwidthLimitKBps = stored;
        h.hub.store.addJob(job);
        JobEditorView& view = h.open(JobEditorContext::existing(job));
        QComboBox* picker = view.optionsSection()->bandwidthPicker();
        // There are four choices, and the last one is "10 MB/s".
        QCOMPARE(picker->count(), 4);
        QCOMPARE(picker->itemText(3), "10 MB/s");
        if (picked >= 0)
            pick(picker, picked);
        QCOMPARE(picker->currentIndex(), shown);
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        MV_TRY_VERIFY(!view.isVisible());
        // The file is read only after the pending save has finished. A key left out comes back as
        // an undefined QJsonValue.
        MV_TRY_VERIFY(!h.hub.store.hasPendingSave());
        const QJsonObject options
            = h.config().value("jobs").toArray().first().toObject().value("options").toObject();
        QCOMPARE(options.value("bandwidthLimitKBps"), written);
    }

    // The switches write their option into the draft.
    void optionSwitches()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        ToggleSwitch* ownership = view.optionsSection()->optionSwitch(&TransferOptions::preserveOwnership);
        ToggleSwitch* links = view.optionsSection()->optionSwitch(&TransferOptions::copySymlinks);
        // Defaults are ownership off and symbolic links on. One click flips each switch and its
        // draft option.
        QVERIFY(!ownership->isChecked() && links->isChecked());
        QTest::mouseClick(ownership, Qt::LeftButton);
        QTest::mouseClick(links, Qt::LeftButton);
        QVERIFY(view.model().draft().options.preserveOwnership);
        QVERIFY(!view.model().draft().options.copySymlinks);
    }

    // Only a folder is taken, only the first of several, and a new drop replaces the source.
    void drops()
    {
        Harness h;
        JobEditorView& view
            = h.open(JobEditorContext::newJob(AppSettings {}, QDateTime::currentDateTimeUtc()));
        // handleDrop returns false for an empty list and true for a list holding a plain file.
        // This test checks the source only after the folder drops.
        QVERIFY(!view.handleDrop({}));
        QVERIFY(view.handleDrop({ QUrl::fromLocalFile(m_files.filePath(QStringLiteral("notes.txt"))) }));
        drop(view,
            { QUrl::fromLocalFile(m_files.filePath(QStringLiteral("Photos"))),
                QUrl::fromLocalFile(m_files.filePath(QStringLiteral("Documents"))) });
        // Of two dropped folders, only the first becomes the source, and the name follows it.
        MV_TRY_COMPARE(view.model().draft().source.path, m_files.filePath(QStringLiteral("Photos")));
        MV_TRY_COMPARE(view.model().draft().name, "Photos");
        drop(view, { QUrl::fromLocalFile(m_files.filePath(QStringLiteral("Documents"))) });
        MV_TRY_COMPARE(view.model().draft().source.path, m_files.filePath(QStringLiteral("Documents")));
        MV_TRY_VERIFY(!view.model().sizeLoading());
        // A later drop replaces the source but keeps the name given by the first drop.
        QCOMPARE(view.model().draft().name, "Photos");
        QCOMPARE(h.prompts.revealed, QStringList {});
        // The Reveal button asks the prompts object to reveal the current source, and the harness
        // records the path.
        QTest::mouseClick(button(*view.nameAndSource(), QStringLiteral("Reveal")), Qt::LeftButton);
        QCOMPARE(h.prompts.revealed, QStringList { m_files.filePath(QStringLiteral("Documents")) });
    }
};

// The class is declared with Q_OBJECT inside this .cpp file, so the moc output included below has
// to be compiled here.
MV_UI_TEST_MAIN(tst_JobEditorView)
#include "tst_JobEditorView.moc"

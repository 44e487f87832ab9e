/*
 * Drives the dashboard's Activity page through a real view over a state hub and checks what the
 * list, summary, pickers, inspector, menus and confirmation boxes show. Each test writes run
 * history first and then opens the page. The Activity fixture sets the clock before build(), so
 * day headers and relative days read against one fixed now, and gives the hub one job with two
 * destinations. Records go through the history's begin and then update, and open() waits for the
 * section's first load. Tests that change history later wait with MV_TRY_* for the list to follow.
 * The suite enters a private mount namespace once, so that one test can make the export folder
 * unwritable.
 */
#include "model/ConfigurationStore.h"
#include "model/Format.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/ScriptedRsync.h"
#include "support/ui/ModalKeys.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/dashboard/ActivityDetailRow.h"
#include "ui/dashboard/ActivityInspector.h"
#include "ui/dashboard/ActivitySection.h"
#include "ui/dashboard/DashboardViewHarness.h"
#include "ui/dashboard/SectionTestHelpers.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/PlainTextBox.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/models/dashboard/ActivityListModel.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/ProgramRequests.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <thread>

using namespace mv;

namespace {

// Local times on the harness's day (9 December 2026, the clock standing at 18:00).
QDateTime localAt(int day, int hour, int minute = 0)
{
    // Built in local time and then turned to UTC, so a run falls on the intended local day
    // whatever the machine's zone: localAt(8, 23, 59) is the local evening before the clock's day
    // even where UTC has already passed midnight.
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toUTC();
}

// The Activity page as the dashboard shows it, over a history the test writes first.
struct Activity : test::DashboardViewHarness {
    // The fixture's one job: destination 0 is the incremental "ssd", destination 1 the mirror
    // "nas".
    BackupJob docs;

    Activity()
    {
        // The view is handed this clock in build(), so the clock is set first and the first load
        // already measures today and yesterday from it.
        clock.set(localAt(9, 18));
        // The job is added before build(), as the harness requires; the returned job carries the
        // ids that later records refer to.
        docs = hub.addJob("Docs", { { "ssd", BackupMode::incremental }, { "nas", BackupMode::mirror } });
        build();
    }
    // A finished run of Docs to its first destination.
    BackupRunRecord record(const QDateTime& startedAt, RunResult result, int destination = 0)
    {
        BackupRunRecord run
            = BackupRunRecord::of(docs, docs.destinations[destination], RunTrigger::manual, startedAt);
        // Every record lasts 61 seconds ("1m 1s") and moves 1500 bytes, 3 files copied and 2
        // deleted, so row texts and totals can be checked against fixed numbers: four such records
        // add up to 6000 bytes, shown as "6 KB".
        run.endedAt = startedAt.addSecs(61);
        run.result = result;
        run.bytesTransferred = 1500;
        run.filesCopied = 3;
        run.filesDeleted = 2;
        return run;
    }
    void write(const BackupRunRecord& run)
    {
        // begin then update: the first adds the run as started, and the second stores its ending,
        // result and counts, so one call leaves a finished run in history.
        hub.state->history().begin(run);
        hub.state->history().update(run);
    }
    void open()
    {
        // The list fills only after the section's load ends, not within setSection, so hasLoaded
        // is polled.
        model.setSection(DashboardSection::activity);
        MV_TRY_VERIFY(section().hasLoaded());
    }
    // Precondition: the Activity page is the section on show (after open() or a handed-over
    // request); otherwise findChild finds no section.
    ActivitySection& section() { return *view->sectionView()->findChild<ActivitySection*>(); }
    ActivityListModel& list() { return *section().listModel(); }
    // The list's runs, in list order: their rows in the list and what the rows say.
    QList<int> runRows() { return list().runRows(); }
    // `run` counts runs only and skips day-header rows; runRows maps it to the list row. In
    // daysAndSummary, run 1 is list row 2.
    const BackupRunRecord& listed(int run) { return *list().record(runRows().at(run)); }
    QStringList rowTexts(int run)
    {
        return list().index(runRows().at(run)).data(ActivityListModel::TextsRole).toStringList();
    }
    bool rowSelected(int run)
    {
        return list().index(runRows().at(run)).data(ActivityListModel::SelectedRole).toBool();
    }
    QStringList texts() { return test::visibleTexts(section()); }
    // The results the list shows, by destination.
    QMap<QString, RunResult> shownResults()
    {
        QMap<QString, RunResult> results;
        // Keyed by destination, so two listed runs to one destination would leave only the later
        // one; the callers have one run per destination.
        for (const BackupRunRecord& run : section().records())
            results.insert(run.destinationName, run.result);
        return results;
    }
    QList<QUuid> shownIDs()
    {
        QList<QUuid> ids;
        for (const BackupRunRecord& run : section().records())
            ids << run.id;
        return ids;
    }
    // Answers the confirmation on screen with the button titled `title`.
    bool answer(const QString& boxTitle, const QString& title)
    {
        // Confirmations are QMessageBoxes shown as the active modal widget. The box text must
        // match, so a box asking something else is left alone and false is returned.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->text() != boxTitle)
            return false;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Each test builds its own Activity fixture, so no history or selection carries from one test to
// the next; only the mount namespace entered at the start is shared.
class tst_ActivitySection : public QObject {
    Q_OBJECT

private:
    bool m_canMount = false;

private Q_SLOTS:
    // Entered once for the whole suite. exportCsv skips its read-only half when this failed,
    // because it needs a tmpfs mount.
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // Runs grouped by day, newest day first, newest run first within a day; one divider fewer than rows;
    // the newest run selected; the summary over what is loaded.
    void daysAndSummary()
    {
        Activity a;
        const BackupRunRecord morning = a.record(localAt(9, 10), RunResult::success);
        const BackupRunRecord early = a.record(localAt(9, 9), RunResult::failed);
        const BackupRunRecord lateYesterday = a.record(localAt(8, 23, 59), RunResult::cancelled);
        const BackupRunRecord older = a.record(localAt(1, 12), RunResult::success, 1);
        // Written out of order, so the list's order can only come from the start times and not
        // from the order of writing.
        for (const BackupRunRecord& run : { early, older, morning, lateYesterday })
            a.write(run);
        a.open();
        // The third header is the formatter's own wording for an older day, upper-cased; that run
        // lies eight days back, so it is neither TODAY nor YESTERDAY.
        QCOMPARE(a.section().dayHeaders(),
            (QStringList {
                "TODAY", "YESTERDAY", Format::dayHeader(localAt(1, 12), a.clock.now()).toUpper() }));
        QVERIFY(a.section().dayHeaders()[2].contains("DECEMBER"));
        QCOMPARE(a.shownIDs(), (QList<QUuid> { morning.id, early.id, lateYesterday.id, older.id }));
        // Each day a header and a card: the card's corners round on its first and last runs, and a hairline
        // follows every run but the day's last.
        QCOMPARE(a.runRows(), (QList<int> { 1, 2, 4, 6 }));
        QList<std::pair<bool, bool>> places;
        for (int row : a.runRows())
            places << std::pair(a.list().index(row).data(ActivityListModel::FirstInDayRole).toBool(),
                a.list().index(row).data(ActivityListModel::LastInDayRole).toBool());
        // Today's two runs share one card, so the first is first-only and the second last-only;
        // each single-run day is both first and last.
        QCOMPARE(places,
            (QList<std::pair<bool, bool>> {
                { true, false }, { false, true }, { true, true }, { true, true } }));
        QCOMPARE(a.section().selectedID(), morning.id);
        QList<QString> values;
        for (TextLabel* value : a.section().summaryValues())
            values << value->text();
        // 4 is every loaded run, 2 and 1 match the two successful runs and the one failed run, and
        // 4 × 1500 bytes shows as "6 KB".
        QCOMPARE(values, (QList<QString> { "4", "2", "1", "6 KB" }));
        QStringList texts = a.texts();
        for (int run = 0; run < a.runRows().size(); ++run)
            texts << a.rowTexts(run);
        const QStringList first = a.rowTexts(0);
        // Index 4 is left unchecked; the rest is the trigger, size, counts and duration, divided
        // by middle dots.
        QCOMPARE(first.mid(0, 4), (QStringList { "Docs", "\u2192", "ssd", "Copied" }));
        QCOMPARE(first.mid(5),
            (QStringList {
                "Manual", "\u00B7", "2 KB", "\u00B7", "3 copied, 0 updated, 2 deleted", "\u00B7", "1m 1s" }));
        // The counts are sought in two spellings: comma-joined as in the row, and joined by middle
        // dots as the page's own texts show them.
        for (const QString& expected :
            QStringList { "Copied", "Failed", "Cancelled", "3 copied, 0 updated, 2 deleted",
                "3 copied \u00B7 0 updated \u00B7 2 deleted", "1m 1s", "History kept for 90 days" })
            QVERIFY2(texts.contains(expected), qPrintable(expected + " in " + texts.join(" | ")));
        QVERIFY(test::saveLightAndDark(*a.view, "dashboard-activity"));
    }

    // The list view: runs span its width, an error makes a row taller, a click on a run selects it and one
    // on a day header changes nothing, and a right click opens the run's menu.
    void listViewRows()
    {
        Activity a;
        BackupRunRecord failed = a.record(localAt(9, 12), RunResult::failed);
        failed.errorSummary = "rsync failed: the destination is full";
        const BackupRunRecord copied = a.record(localAt(9, 11), RunResult::success);
        a.write(failed);
        a.write(copied);
        a.open();
        QListView& view = *a.section().listView();
        QVERIFY(view.isVisible());
        // Rows get geometry only after the list lays out. Waiting for the second row's rectangle
        // makes sure both exist before they are measured.
        MV_TRY_VERIFY(view.visualRect(a.list().index(a.runRows()[1])).isValid());
        const QRect failedRow = view.visualRect(a.list().index(a.runRows()[0]));
        const QRect copiedRow = view.visualRect(a.list().index(a.runRows()[1]));
        QCOMPARE(failedRow.width(), view.viewport()->width());
        // Rows touch: the second starts on the pixel after the first ends, with no gap between
        // them.
        QCOMPARE(copiedRow.top(), failedRow.bottom() + 1);
        QVERIFY2(failedRow.height() > copiedRow.height(),
            qPrintable(QString("%1 against %2").arg(failedRow.height()).arg(copiedRow.height())));
        // failed starts at 12:00 and copied at 11:00, so failed is listed first and selected on
        // load.
        QCOMPARE(a.section().selectedID(), failed.id);

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, copiedRow.center());
        QCOMPARE(a.section().selectedID(), copied.id);
        QCOMPARE(a.section().inspector()->record()->id, copied.id);
        QVERIFY(a.rowSelected(1) && !a.rowSelected(0));
        // List row 0 is the TODAY header, not a run, so clicking it leaves the selection on
        // copied.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(a.list().index(0)).center());
        QCOMPARE(a.section().selectedID(), copied.id);

        // A context-menu event is sent straight to the viewport. It carries the failed row's
        // centre in viewport and global coordinates.
        QContextMenuEvent rightClick(
            QContextMenuEvent::Mouse, failedRow.center(), view.viewport()->mapToGlobal(failedRow.center()));
        QCoreApplication::sendEvent(view.viewport(), &rightClick);
        QMenu* menu = nullptr;
        // The menu is looked for as a child of the section and polled until it is visible.
        MV_TRY_VERIFY((menu = a.section().findChild<QMenu*>()) && menu->isVisible());
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(items, (QStringList { "View Details", "View Log", "-", "Delete Entry\u2026" }));
        // Closed so that no popup stays open after the test.
        menu->close();
    }

    // A row measured on the list loader's worker paints exactly as one made here, whether its texts fit,
    // must be cut short or wrap.
    void rowMadeOffTheMainThread_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("width");
        QTest::newRow("fits") << "Docs"
                              << "ssd"
                              << "" << 560;
        // Text repeated three times is too long for 420 pixels and must be cut short; the next row
        // repeats an error six times so that it has to wrap over several lines.
        QTest::newRow("names cut short") << QString("Quarterly reports and scanned receipts ").repeated(3)
                                         << QString("Offsite archive disk ").repeated(3) << "" << 420;
        QTest::newRow("error wraps") << "Docs"
                                     << "nas"
                                     << QString("rsync: write failed on the destination: ").repeated(6)
                                     << 420;
    }
    void rowMadeOffTheMainThread()
    {
        QFETCH(QString, job);
        QFETCH(QString, destination);
        QFETCH(QString, error);
        QFETCH(int, width);
        Activity a;
        BackupRunRecord run
            = a.record(localAt(9, 12), error.isEmpty() ? RunResult::success : RunResult::failed);
        run.jobName = job;
        run.destinationName = destination;
        if (!error.isEmpty())
            run.errorSummary = error;
        a.open();

        std::shared_ptr<const ActivityDetailRow> offMain;
        // The ThreadFonts object is in scope on the worker while the row is made and measured
        // there, as on the list loader's worker.
        std::thread worker([&] {
            const ActivityDetailRow::ThreadFonts fonts;
            offMain = std::make_shared<const ActivityDetailRow>(run);
            // height(width) is first called on the worker, so whatever it lays out for that width
            // is laid out off the main thread.
            offMain->height(width);
        });
        // Joined before any use: offMain is written on the worker and read only after the worker
        // ends.
        worker.join();
        // The run is never written to history. Both rows are built straight from the record, and
        // open() only supplies a live list view for paint's widget argument.
        const ActivityDetailRow here(run);
        const QRectF frame(0, 0, width, here.height(width));
        QCOMPARE(offMain->height(width), here.height(width));
        const auto painted = [&](const ActivityDetailRow& row) {
            QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            row.paint(painter, frame, a.section().listView(), false);
            return image;
        };
        const QImage expected = painted(here);
        // The picture must differ from a blank image of the same size, so two rows that paint
        // nothing cannot pass by matching each other.
        QVERIFY(expected != QImage(expected.size(), expected.format()));
        QCOMPARE(painted(*offMain), expected);
    }

    // The result and job pickers filter the loaded runs; running and skipped runs show only under all
    // results; the selection stays while it is loaded and goes to the newest run otherwise.
    void pickersAndSelection()
    {
        Activity a;
        // Photos is added after build() but has a run in history; the job picker lists three
        // entries, with Photos last.
        BackupJob photos = a.hub.addJob("Photos", { { "usb", BackupMode::incremental } });
        const BackupRunRecord copied = a.record(localAt(9, 12), RunResult::success);
        const BackupRunRecord failed = a.record(localAt(9, 11), RunResult::failed);
        const BackupRunRecord skipped = a.record(localAt(9, 10), RunResult::skipped);
        // other starts at 13:00, the newest of the four, so it comes first in every list that
        // keeps it.
        BackupRunRecord other
            = BackupRunRecord::of(photos, photos.destinations[0], RunTrigger::schedule, localAt(9, 13));
        other.result = RunResult::success;
        other.endedAt = localAt(9, 14);
        for (const BackupRunRecord& run : { copied, failed, skipped, other })
            a.write(run);
        a.open();
        QCOMPARE(a.section().jobPicker()->count(), 3);
        QCOMPARE(a.section().jobPicker()->itemText(2), "Photos");

        a.section().select(copied.id);
        // setCurrentIndex alone does not emit activated, Qt's signal for a user's choice, so
        // activated is emitted by hand after the index is set.
        a.section().resultPicker()->setCurrentIndex(1);
        Q_EMIT a.section().resultPicker()->activated(1);
        // Result index 1 keeps the two successful runs and drops the failed and skipped ones;
        // copied is still loaded, so it stays selected.
        MV_TRY_COMPARE(a.shownIDs(), (QList<QUuid> { other.id, copied.id }));
        QCOMPARE(a.section().selectedID(), copied.id);
        QCOMPARE(a.section().inspector()->record()->id, copied.id);

        a.section().jobPicker()->setCurrentIndex(2);
        Q_EMIT a.section().jobPicker()->activated(2);
        // Job index 2 is Photos. copied is no longer loaded, so the selection moves to the newest
        // run shown, other.
        MV_TRY_COMPARE(a.shownIDs(), (QList<QUuid> { other.id }));
        QCOMPARE(a.section().selectedID(), other.id);

        a.section().resultPicker()->setCurrentIndex(0);
        Q_EMIT a.section().resultPicker()->activated(0);
        a.section().jobPicker()->setCurrentIndex(0);
        Q_EMIT a.section().jobPicker()->activated(0);
        // With both pickers back on index 0, all four runs show, the skipped one included.
        MV_TRY_COMPARE(a.shownIDs().size(), 4);
        // The search is typed into the field's line edit, with no picker involved. The poll waits
        // for the page to list nothing.
        a.section().searchField()->lineEdit()->setText("nothing like it");
        MV_TRY_VERIFY(a.texts().contains("No runs match this search and filter."));
        // Nothing matches, so nothing is selected, and once the load settles the inspector shows
        // its empty prompt.
        QCOMPARE(a.section().selectedID(), std::nullopt);
        MV_TRY_VERIFY(a.section().hasLoaded());
        QVERIFY(a.texts().contains("Select a run"));
        QVERIFY(test::saveLightAndDark(*a.view, "dashboard-activity-filtered"));
    }

    // The job handed over by "Show History" filters the page once; the next opening lists every job.
    void handOverTakenOnce()
    {
        Activity a;
        // The query and the job are set on the model before the page is open. The section takes
        // the job, leaves activityJobID empty and keeps the query in the search field.
        a.model.setActivityQuery("Docs");
        a.model.requestActivity(a.docs.id);
        MV_TRY_COMPARE(a.section().jobFilter(), a.docs.id);
        QCOMPARE(a.model.activityJobID(), std::nullopt);
        QCOMPARE(a.section().searchField()->text(), "Docs");
        // Leaving the page and coming back opens it again without the job it took.
        a.model.setSection(DashboardSection::jobs);
        a.model.setSection(DashboardSection::activity);
        QCOMPARE(a.section().jobFilter(), std::nullopt);
    }

    // One load lists and sums the 500 newest matching runs.
    void fiveHundredAtMost()
    {
        Activity a;
        // 510 runs a minute apart, counting back from 17:00, all on the clock's day; the ten
        // oldest fall beyond the 500 that one load takes.
        for (int i = 0; i < 510; ++i)
            a.write(a.record(localAt(9, 17).addSecs(-60 * i), RunResult::success));
        a.open();
        QCOMPARE(a.section().records().size(), std::size_t(500));
        QCOMPARE(a.runRows().size(), 500);
        // The summary's total counts what was loaded (500), not all 510 in history.
        QCOMPARE(a.section().summaryValues()[0]->text(), "500");
    }

    // Deleting asks first and then selects the newest run left; clearing asks and leaves the empty page.
    void deleteAndClear()
    {
        Activity a;
        const BackupRunRecord newer = a.record(localAt(9, 12), RunResult::success);
        const BackupRunRecord older = a.record(localAt(9, 11), RunResult::failed);
        a.write(newer);
        a.write(older);
        a.open();
        // Return and Escape keep everything: only the destructive button itself goes ahead.
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
            // Each pass opens both confirmations and dismisses each with the key; after both
            // passes the hub still holds both rows.
            QVERIFY(test::triggerMenuItem(
                [&](QMenu& m) { a.section().inspector()->fillMenu(m); }, "Delete Entry\u2026"));
            QVERIFY(test::pressOnModal(key));
            MV_TRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY(test::triggerMenuItem(
                [&](QMenu& m) { a.section().fillActionsMenu(m); }, "Clear History\u2026"));
            QVERIFY(test::pressOnModal(key));
            MV_TRY_VERIFY(!QApplication::activeModalWidget());
            // Lets anything queued by the dismissed boxes run before rows are counted, so a box
            // that had gone ahead would show here.
            QCoreApplication::processEvents();
            QCOMPARE(a.hub.rows().size(), std::size_t(2));
        }
        QVERIFY(test::triggerMenuItem(
            [&](QMenu& m) { a.section().inspector()->fillMenu(m); }, "Delete Entry\u2026"));
        // Cancel leaves both rows in the store.
        QVERIFY(a.answer("Delete this history entry?", "Cancel"));
        QCOMPARE(a.hub.rows().size(), std::size_t(2));
        // A copy, so the record handed to the row menu does not depend on the list's storage while
        // its entry is removed.
        const BackupRunRecord first = a.listed(0);
        QVERIFY(test::triggerMenuItem(
            [&](QMenu& m) { a.section().fillRowMenu(m, first); }, "Delete Entry\u2026"));
        QVERIFY(a.answer("Delete this history entry?", "Delete Entry"));
        MV_TRY_COMPARE(a.shownIDs(), (QList<QUuid> { older.id }));
        // newer was listed first; with it gone, older is the newest run left and takes the
        // selection.
        QCOMPARE(a.section().selectedID(), older.id);

        QVERIFY(
            test::triggerMenuItem([&](QMenu& m) { a.section().fillActionsMenu(m); }, "Clear History\u2026"));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->informativeText(),
            "This removes the run records and their log references. Backup files are not touched.");
        QVERIFY(a.answer("Clear all history?", "Clear History"));
        // Clearing empties the store, and the page shows its empty-history texts instead of the
        // list.
        MV_TRY_VERIFY(a.texts().contains("No activity yet"));
        QVERIFY(a.texts().contains("Runs appear here after the first backup."));
        QCOMPARE(a.section().selectedID(), std::nullopt);
        QVERIFY(a.hub.rows().empty());
        QVERIFY(test::saveLightAndDark(*a.view, "dashboard-activity-empty"));
    }

    // Two runs that overlap, each ending while the page is on screen: each row follows its run's ending,
    // though the number of runs recorded no longer changes when they end.
    void overlappingRunsEnd()
    {
        Activity a;
        test::ScriptedRsync rsync;
        // Settings point at the scripted rsync, and both destination folders are made to hold
        // until released, so the two runs overlap.
        a.hub.settings([&](AppSettings& settings) { settings.rsyncPath = rsync.path(); });
        for (const char* folder : { "ssd", "nas" })
            rsync.setBehaviour(folder, test::ScriptedRsync::holdUntilReleased());
        a.open();
        // runJob starts a run for each destination. Both rows show running before either run ends.
        a.hub.context().jobs.runJob(a.docs);
        using Results = QMap<QString, RunResult>;
        MV_TRY_COMPARE(
            a.shownResults(), (Results { { "ssd", RunResult::running }, { "nas", RunResult::running } }));
        // Releasing ssd first ends one run while nas still runs, which is the case where the
        // number of runs recorded does not change.
        rsync.release("ssd");
        MV_TRY_COMPARE(
            a.shownResults(), (Results { { "ssd", RunResult::success }, { "nas", RunResult::running } }));
        rsync.release("nas");
        MV_TRY_COMPARE(
            a.shownResults(), (Results { { "ssd", RunResult::success }, { "nas", RunResult::success } }));
    }

    // A run written while the page is on screen moves only its own rows: the list is never reset, the
    // rows made for the other runs stay, and the run's row shows what changed, an error making it taller.
    void aWriteMovesOnlyItsRows()
    {
        Activity a;
        const BackupRunRecord earlier = a.record(localAt(9, 10), RunResult::success);
        a.write(earlier);
        a.open();
        QListView& view = *a.section().listView();
        MV_TRY_VERIFY(view.visualRect(a.list().index(a.runRows()[0])).isValid());
        const int copiedHeight = view.visualRect(a.list().index(a.runRows()[0])).height();
        // The spies are made after the first load, so they count only what the writes below cause.
        QSignalSpy resets(&a.list(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&a.list(), &QAbstractItemModel::rowsInserted);

        BackupRunRecord latest = a.record(localAt(9, 12), RunResult::running);
        // A running run has no end yet; begin alone adds it as a new row.
        latest.endedAt.reset();
        a.hub.state->history().begin(latest);
        MV_TRY_COMPARE(a.shownIDs(), (QList<QUuid> { latest.id, earlier.id }));
        // A single rowsInserted signal for the new run, and no reset.
        QCOMPARE(inserted.size(), 1);
        latest.result = RunResult::failed;
        latest.endedAt = localAt(9, 12, 1);
        latest.errorSummary = "rsync failed: the destination is full";
        a.hub.state->history().update(latest);
        // Index 3 of a row's texts is its result, as in daysAndSummary's first row.
        MV_TRY_COMPARE(a.rowTexts(0).mid(3, 1), QStringList { "Failed" });
        QVERIFY(a.rowTexts(0).contains("rsync failed: the destination is full"));
        MV_TRY_VERIFY(view.visualRect(a.list().index(a.runRows()[0])).height() > copiedHeight);
        // The earlier run's row keeps the height it had before the other run was written.
        QCOMPARE(view.visualRect(a.list().index(a.runRows()[1])).height(), copiedHeight);
        QCOMPARE(resets.size(), 0);
    }

    // "Export CSV…" writes the history beside the program's files; a folder that cannot be written says so.
    void exportCsv()
    {
        Activity a;
        a.write(a.record(localAt(9, 12), RunResult::success));
        a.open();
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { a.section().fillActionsMenu(m); }, "Export CSV\u2026"));
        // The history writes the file on its own thread.
        MV_TRY_COMPARE(
            QDir(a.hub.support.path()).entryList({ "Marrowvale-history-*.csv" }, QDir::Files).size(), 1);
        // A successful export raises no banner.
        QCOMPARE(a.hub.context().requests.banner(), std::nullopt);

        if (!m_canMount)
            QSKIP("a read-only support folder needs a mount");
        // A read-only tmpfs laid over the support folder makes the next export unable to write its
        // file.
        const auto readOnly = test::Mount::tmpfs(a.hub.support.path(), "ro,size=1m,mode=0700");
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { a.section().fillActionsMenu(m); }, "Export CSV\u2026"));
        // The failure reaches the user as a banner that starts with this phrase, followed by the
        // error.
        MV_TRY_VERIFY(a.hub.context().requests.banner()
            && a.hub.context().requests.banner()->startsWith("The history could not be exported: "));
    }

    // "Run Again" for a run whose job or destination is gone raises the issue and starts nothing.
    void runAgainOnDeletedJob_data()
    {
        QTest::addColumn<bool>("wholeJob");
        QTest::newRow("job deleted") << true;
        QTest::newRow("destination removed") << false;
    }
    void runAgainOnDeletedJob()
    {
        QFETCH(bool, wholeJob);
        Activity a;
        // The run goes to destination 1, the one that removeLast drops in the second case.
        const BackupRunRecord run = a.record(localAt(9, 12), RunResult::success, 1);
        a.write(run);
        if (wholeJob) {
            // Both cases change the store after the run is written, so history still names a job
            // or destination the store no longer has.
            a.hub.store.deleteJob(a.docs.id);
        } else {
            BackupJob job = a.docs;
            job.destinations.removeLast();
            a.hub.store.replaceJob(job);
        }
        a.open();
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { a.section().inspector()->fillMenu(m); }, "Run Again"));
        const std::optional<CoordinatorIssue>& issue = a.hub.state->coordinator().issue();
        QVERIFY(issue);
        QCOMPARE(issue->title, "This job no longer exists");
        QCOMPARE(issue->message, "The job or destination for this run was deleted.");
        QCOMPARE(issue->recovery, QString("Create a new backup for this folder."));
        // Nothing was started: the coordinator has no active run.
        QVERIFY(a.hub.state->coordinator().activeRuns().isEmpty());
    }

    // The inspector's log: the preview, the truncation line, the menu and buttons by whether a log was kept.
    // A mirror run that only deleted does not say it copied; a restore's arrow points back from the backup
    // it read; the log preview is named for a screen reader.
    void rowsSayWhatRunsDid()
    {
        Activity a;
        BackupRunRecord mirror = a.record(localAt(9, 12), RunResult::success, 1);
        mirror.filesCopied = 0;
        mirror.filesDeleted = 486;
        mirror.bytesTransferred = 0;
        BackupRunRecord restore = a.record(localAt(9, 11), RunResult::success);
        restore.jobName = "Docs restore";
        restore.trigger = RunTrigger::restore;
        restore.filesDeleted = 0;
        a.write(mirror);
        a.write(restore);
        a.open();
        // The mirror copied nothing and deleted 486 files, so its row says Deleted rather than
        // Copied.
        QCOMPARE(a.rowTexts(0).mid(0, 4), (QStringList { "Docs", "\u2192", "nas", "Deleted" }));
        // A restore's row turns the arrow back toward the job name.
        QCOMPARE(a.rowTexts(1).mid(0, 4), (QStringList { "Docs restore", "\u2190", "ssd", "Copied" }));
        ActivityInspector& inspector = *a.section().inspector();
        // mirror starts at 12:00, the newer of the two, so it is selected and the inspector shows
        // it.
        QCOMPARE(inspector.record()->id, mirror.id);
        QVERIFY(a.texts().contains("Deleted"));
        auto* preview = inspector.findChild<PlainTextBox*>();
        QVERIFY(preview);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(preview);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), "Log preview");
        QVERIFY(test::saveLightAndDark(*a.view, "dashboard-activity-mirror-and-restore"));

        // Once restore is selected, the inspector shows the back arrow and no forward arrow.
        a.section().select(restore.id);
        QVERIFY(a.texts().contains("\u2190"));
        QVERIFY(!a.texts().contains("\u2192"));
    }

    // Three runs: one whose log was kept and truncated, one whose log path names a file never
    // written, and one with no log path at all.
    void inspectorLog()
    {
        Activity a;
        BackupRunRecord withLog = a.record(localAt(9, 12), RunResult::success);
        withLog.logPath = a.hub.files.write("logs/run.log", "sending files\npassword=hunter2\ndone\n");
        withLog.logTruncated = true;
        BackupRunRecord gone = a.record(localAt(9, 11), RunResult::failed);
        gone.logPath = a.hub.files.path() + "/logs/pruned.log";
        gone.errorSummary = "rsync failed";
        BackupRunRecord without = a.record(localAt(9, 10), RunResult::failed);
        for (const BackupRunRecord& run : { withLog, gone, without })
            a.write(run);
        a.open();
        ActivityInspector& inspector = *a.section().inspector();
        // The preview replaces the value after password= with three bullets and keeps the other
        // lines as written.
        MV_TRY_COMPARE(inspector.logPreviewText(), "sending files\npassword=\u2022\u2022\u2022\ndone\n");
        QVERIFY(a.texts().contains("The saved log was truncated at 2 MB."));
        QCOMPARE(test::menuItems([&](QMenu& m) { inspector.moreButton()->fillMenu(m); }),
            (QStringList { "Reveal Log", "Run Again", "-", "Delete Entry\u2026" }));
        QVERIFY(test::triggerMenuItem([&](QMenu& m) { inspector.fillMenu(m); }, "Reveal Log"));
        QCOMPARE(a.prompts.revealed, QStringList { *withLog.logPath });
        QTest::mouseClick(inspector.openLogButton(), Qt::LeftButton);
        // Open Log hands the selected record to the view, which keeps it as its log record.
        QCOMPARE(a.view->logRecord()->id, withLog.id);

        a.section().select(gone.id);
        // A path to a missing file reads as no log kept, yet Open Log stays enabled, unlike for
        // the run with no path below.
        MV_TRY_COMPARE(inspector.logPreviewText(), "No log file was kept for this run.");
        QVERIFY(inspector.openLogButton()->isEnabled());
        QVERIFY(!a.texts().contains("The saved log was truncated at 2 MB."));
        QVERIFY(a.texts().contains("rsync failed"));

        a.section().select(without.id);
        QVERIFY(!inspector.openLogButton()->isEnabled());
        QCOMPARE(test::menuItems([&](QMenu& m) { inspector.fillMenu(m); }),
            (QStringList { "Run Again", "-", "Delete Entry\u2026" }));
        // select() also updates the list model: the row of `without` (list row 3, the third run)
        // is marked, and the first run's row is not.
        QCOMPARE(a.listed(2).id, without.id);
        QVERIFY(a.rowSelected(2));
        QVERIFY(!a.rowSelected(0));
        QCOMPARE(test::menuItems([&](QMenu& m) { a.section().fillRowMenu(m, a.listed(2)); }),
            (QStringList { "View Details", "View Log", "-", "Delete Entry\u2026" }));
        // Only the run whose log file exists gets Reveal Log in its row menu; the run without a
        // log path lacks it.
        QCOMPARE(test::menuItems([&](QMenu& m) { a.section().fillRowMenu(m, a.listed(0)); }),
            (QStringList { "View Details", "View Log", "Reveal Log", "-", "Delete Entry\u2026" }));
        QVERIFY(
            test::triggerMenuItem([&](QMenu& m) { a.section().fillRowMenu(m, a.listed(0)); }, "Reveal Log"));
        QCOMPARE(a.prompts.revealed, (QStringList { *withLog.logPath, *withLog.logPath }));
        // View Details selects the run whose menu it came from, moving the selection from
        // `without` back to withLog.
        QVERIFY(test::triggerMenuItem(
            [&](QMenu& m) { a.section().fillRowMenu(m, a.listed(0)); }, "View Details"));
        QCOMPARE(a.section().selectedID(), withLog.id);
        QVERIFY(a.rowSelected(0));
        QVERIFY(!a.rowSelected(2));
    }
};

MV_UI_TEST_MAIN(tst_ActivitySection)
#include "tst_ActivitySection.moc"

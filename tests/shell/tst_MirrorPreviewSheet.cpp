/*
 * Tests the sheet that asks for confirmation before a mirror run deletes files that exist only at
 * the destination. The layout tests build a harness with one mirror job, wrap a preview in a
 * prompt and construct the sheet directly. They then read its visible texts, its row labels found
 * under the "mirrorPreviewRows" object, and the scroll box that holds them. The last two tests
 * start a real manual run through the job actions, so the AlertPresenter raises the sheet over a
 * host window. They then check that Cancel or Escape runs nothing, while "Delete and Run" runs the
 * job and removes the stray file.
 */
#include "shell/AlertPresenter.h"
#include "shell/MirrorPreviewSheet.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MVButton.h"
#include "ui/models/shared/JobActions.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace mv;

namespace {

// Builds count zero-padded names counting from 1, so paths(3) gives IMG_0001.jpg, IMG_0002.jpg and
// IMG_0003.jpg in that order.
QStringList paths(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("Photos/2024/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    return list;
}

MirrorPrompt promptFor(const BackupJob& job, MirrorPreview preview)
{
    // Takes the job's first destination, so the job needs at least one; each prompt gets a fresh
    // id, and the preview is moved in.
    return MirrorPrompt { QUuid::createUuid(), job, job.destinations.first(), std::move(preview), {} };
}

QStringList rowTexts(const MirrorPreviewSheet& sheet)
{
    QStringList texts;
    // Yields an empty list when the sheet has no rows container, which is how the "none" case
    // compares equal to an empty selection of paths.
    if (const auto* rows = sheet.findChild<QWidget*>("mirrorPreviewRows")) {
        for (const ElidedLabel* row : rows->findChildren<ElidedLabel*>())
            texts << row->text();
    }
    return texts;
}

MVButton* button(const QWidget& root, const QString& title)
{
    // Returns the first button whose title matches exactly, or nullptr when none does.
    for (MVButton* candidate : root.findChildren<MVButton*>()) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

} // namespace

class tst_MirrorPreviewSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case pairs the kept deletions with the full total. The message counts the total, while
    // the rows shown are capped at ten and at the kept count: 200 kept of 250 gives "250 items"
    // and "the first 10".
    void layout_data()
    {
        QTest::addColumn<QStringList>("deletions");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        QTest::newRow("1 of 1") << paths(1) << qint64(1)
                                << "1 item exists at the destination but not in the source. Mirror removes "
                                   "it. Review it below."
                                << 1;
        QTest::newRow("3 of 3") << paths(3) << qint64(3)
                                << "3 items exist at the destination but not in the source. Mirror removes "
                                   "them. Review the first 3 below."
                                << 3;
        QTest::newRow("200 of 250") << paths(200) << qint64(250)
                                    << "250 items exist at the destination but not in the source. Mirror "
                                       "removes them. Review the first 10 below."
                                    << 10;
        // The total is grouped, the shown count never is.
        QTest::newRow("200 of 12345") << paths(200) << qint64(12345)
                                      << "12,345 items exist at the destination but not in the source. "
                                         "Mirror removes them. Review the first 10 below."
                                      << 10;
        // Zero deletions still produce the plural wording and "the first 0", and no list box at
        // all.
        QTest::newRow("none") << QStringList() << qint64(0)
                              << "0 items exist at the destination but not in the source. Mirror removes "
                                 "them. Review the first 0 below."
                              << 0;
    }

    // The message, the first ten paths in their order in a box that shows every one of them without
    // scrolling, and no box at all when no path was kept.
    void layout()
    {
        QFETCH(QStringList, deletions);
        QFETCH(qint64, total);
        QFETCH(QString, message);
        QFETCH(int, rows);
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Photo Library", { { "Archive", BackupMode::mirror } });
        hub.build();

        MirrorPreviewSheet sheet(promptFor(job, { deletions, total, {} }), hub.context().jobs);
        sheet.show();
        // The sheet's width is fixed at 430 whatever the number of rows.
        QCOMPARE(sheet.width(), 430);
        QStringList texts = test::visibleTexts(sheet);
        // Removes the path texts, so only the sheet's own wording is left to compare in order.
        texts.removeIf([&](const QString& text) { return deletions.contains(text); });
        QCOMPARE(texts,
            (QStringList { "Mirror will delete files", "Photo Library \u2192 Archive", message,
                "This cannot be undone. Incremental copy is the default for a reason.", "Cancel",
                "Delete and Run" }));
        // deletions.first(rows) keeps the order, so "200 of 250" expects IMG_0001 to IMG_0010.
        QCOMPARE(rowTexts(sheet), deletions.first(rows));
        auto* list = sheet.findChild<QWidget*>("mirrorPreviewList");
        QCOMPARE(list != nullptr, rows > 0);
        if (list) {
            auto* scroll = list->findChild<QScrollArea*>();
            // A hidden scroll bar together with every row's rectangle, mapped into the viewport,
            // lying inside it proves that all rows fit without scrolling.
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
            const QRect box = scroll->viewport()->rect();
            for (const ElidedLabel* row :
                sheet.findChild<QWidget*>("mirrorPreviewRows")->findChildren<ElidedLabel*>()) {
                const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
                QVERIFY2(box.contains(shown), qPrintable(row->text()));
            }
        }
        // The data tag becomes part of the file name with spaces turned to dashes, e.g.
        // "MirrorPreviewSheet-200-of-250".
        QVERIFY(test::saveLightAndDark(
            sheet, "MirrorPreviewSheet-" + QString(QTest::currentDataTag()).replace(' ', '-')));
    }

    // A name's control characters show as their symbols, as the log window shows them: a line feed can
    // neither break the row nor vanish.
    void controlCharactersShow()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Photo Library", { { "Archive", BackupMode::mirror } });
        hub.build();
        MirrorPreviewSheet sheet(
            promptFor(job, { { "dir\nwith newline", "tab\tkept", "bell\a" }, 3, {} }), hub.context().jobs);
        sheet.show();
        // A line feed becomes U+240A and a bell U+2407, while a tab is expected unchanged.
        QCOMPARE(rowTexts(sheet), (QStringList { "dir\u240Awith newline", "tab\tkept", "bell\u2407" }));
        QVERIFY(test::saveLightAndDark(sheet, "MirrorPreviewSheet-control-characters"));
    }

    // A path too long for the row stays on one line, cut in its middle.
    void longPathIsCutInTheMiddle()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Photo Library", { { "Archive", BackupMode::mirror } });
        hub.build();
        // Twelve 22-character folder names make a 283-character path, far wider than a 430-wide
        // sheet's row.
        const QString path = "Photos/" + QString("very-long-folder-name/").repeated(12) + "IMG_0001.jpg";
        MirrorPreviewSheet sheet(promptFor(job, { { path, "b.txt" }, 2, {} }), hub.context().jobs);
        sheet.show();
        const auto labels = sheet.findChild<QWidget*>("mirrorPreviewRows")->findChildren<ElidedLabel*>();
        QCOMPARE(labels.size(), 2);
        const QString shown = labels.first()->elidedText();
        // The elided text must keep both the leading folder and the file name, with an ellipsis
        // between them.
        QVERIFY2(shown.startsWith("Photos/") && shown.endsWith("IMG_0001.jpg") && shown.contains(u'\u2026'),
            qPrintable(shown));
        // Equal heights with the short second row show that the long path did not wrap onto a
        // second line.
        QCOMPARE(labels.first()->height(), labels.last()->height());
    }

    void dismissalRunsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    // A real manual mirror run that would delete a stray file brings the sheet up over the window on
    // screen; closing it without confirming clears the prompt and runs nothing.
    void dismissalRunsNothing()
    {
        QFETCH(bool, escape);
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Docs", { { "ssd", BackupMode::mirror } });
        // A file present only at the destination makes the mirror preview hold exactly one
        // deletion, "stray.txt".
        hub.files.write("ssd/stray.txt", "old");
        hub.build();
        QWidget dashboard;
        dashboard.show();
        AlertPresenter presenter(hub.context());
        presenter.addHost(&dashboard);

        // Waits for the run request to finish; with a deletion pending it yields a prompt, not a
        // run.
        QCoro::waitFor(hub.context().jobs.requestRun(job, job.destinations[0]));
        QVERIFY(presenter.mirrorSheet());
        // The sheet must be the modal widget and a child of the registered host.
        QCOMPARE(QApplication::activeModalWidget(), presenter.mirrorSheet());
        QCOMPARE(presenter.mirrorSheet()->parentWidget(), &dashboard);
        QCOMPARE(rowTexts(*presenter.mirrorSheet()), QStringList { "stray.txt" });
        if (escape)
            QTest::keyClick(presenter.mirrorSheet(), Qt::Key_Escape);
        else
            QTest::mouseClick(button(*presenter.mirrorSheet(), "Cancel"), Qt::LeftButton);

        QVERIFY(!hub.context().jobs.mirrorPrompt());
        QVERIFY(!presenter.mirrorSheet());
        // No run was started, no history row was written, and the stray file is still on disk.
        QVERIFY(hub.state->coordinator().runs().isEmpty());
        QVERIFY(hub.rows().empty());
        QVERIFY(QFileInfo::exists(hub.files.filePath("ssd/stray.txt")));
    }

    // "Delete and Run" confirms on the state: the run starts with the deletions confirmed and removes the
    // stray file; the sheet goes.
    void deleteAndRunConfirms()
    {
        test::AppStateHarness hub;
        const BackupJob job = hub.addJob("Docs", { { "ssd", BackupMode::mirror } });
        hub.files.write("ssd/stray.txt", "old");
        hub.build();
        QWidget dashboard;
        dashboard.show();
        AlertPresenter presenter(hub.context());
        presenter.addHost(&dashboard);

        // Same setup as the dismissal test, so the sheet is up with its one deletion.
        QCoro::waitFor(hub.context().jobs.requestRun(job, job.destinations[0]));
        QVERIFY(presenter.mirrorSheet());
        QTest::mouseClick(button(*presenter.mirrorSheet(), "Delete and Run"), Qt::LeftButton);

        QVERIFY(!hub.context().jobs.mirrorPrompt());
        QVERIFY(!presenter.mirrorSheet());
        // The run is asynchronous, so its history row and result are polled for.
        MV_TRY_COMPARE(hub.rows().size(), size_t(1));
        MV_TRY_COMPARE(hub.rows().front().result, RunResult::success);
        QCOMPARE(hub.rows().front().trigger, RunTrigger::manual);
        // The confirmed deletion took effect and the run also copied a.txt to the destination.
        QVERIFY(!QFileInfo::exists(hub.files.filePath("ssd/stray.txt")));
        QVERIFY(QFileInfo::exists(hub.files.filePath("ssd/a.txt")));
    }
};

MV_UI_TEST_MAIN(tst_MirrorPreviewSheet)
#include "tst_MirrorPreviewSheet.moc"

/*
 * Tests the alert helpers that open a modal message box from an Alert, either awaited as a
 * coroutine task or returned as a box. The first test checks that awaiting does not block, that
 * the buttons match the alert's texts, and that each press, key or click resolves the task to the
 * right answer and deletes the box. The second checks that every visible label gets the room its
 * text needs, then saves light and dark screenshots. The third checks that a box over a window is
 * parented and window-modal.
 */
#include "support/IntegrationTimeout.h"
#include "support/ui/ModalKeys.h"
#include "support/ui/Screenshots.h"
#include "support/ui/UiTestMain.h"
#include "ui/kit/Confirmation.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorotask.h>

// Registers Alert as a metatype so QTest data rows can carry it and QFETCH can read it back.
Q_DECLARE_METATYPE(mv::Alert)

using namespace mv;

namespace {

const Alert question { .text = "Quit while a backup is running?",
    .informativeText = "The transfer will stop.",
    .acceptText = "Quit and Stop",
    .declineText = "Keep Backing Up" };
const Alert notice { .text = "Marrowvale is updated by your package manager." };

// Keeps the box's own button order; callers use it only for a count and for membership checks.
QStringList buttonTitles(const QMessageBox& box)
{
    QStringList titles;
    for (const QAbstractButton* button : box.buttons())
        titles << button->text();
    return titles;
}

// Matches the exact text and returns the first hit, or nullptr when none matches, which the test
// treats as a request for a key press.
QAbstractButton* buttonTitled(const QMessageBox& box, const QString& title)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

class tst_Alerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void awaitedAlertTellsHowItEnded_data()
    {
        QTest::addColumn<Alert>("alert");
        QTest::addColumn<QString>("press"); // a button's title, or "Return" or "Escape"
        QTest::addColumn<bool>("accepted");
        QTest::newRow("question, accepting button") << question << "Quit and Stop" << true;
        QTest::newRow("question, Return takes the default") << question << "Return" << true;
        QTest::newRow("question, declining button") << question << "Keep Backing Up" << false;
        QTest::newRow("question, Escape declines") << question << "Escape" << false;
        QTest::newRow("notice, OK") << notice << "OK" << true;
        // The notice has a single button, so Escape can only end it with that button and the
        // answer is still true.
        QTest::newRow("notice, Escape is its one answer") << notice << "Escape" << true;
    }

    // The alert opens without a loop of its own: the caller waits on the task while the program goes on,
    // and the answer is the button that ended the alert, which then goes away.
    void awaitedAlertTellsHowItEnded()
    {
        QFETCH(Alert, alert);
        QFETCH(QString, press);
        QFETCH(bool, accepted);

        // No parent is given, and the task must still be pending here, which shows the box opened
        // without running a nested loop inside the call.
        QCoro::Task<bool> answer = awaitAlert(nullptr, alert);
        QVERIFY(!answer.isReady());
        // A QPointer turns null once the box is deleted, so the final check can watch for the
        // deletion.
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), "Marrowvale");
        QCOMPARE(box->text(), alert.text);
        QCOMPARE(box->informativeText(), alert.informativeText);
        QStringList expectedTitles { alert.acceptText };
        if (!alert.declineText.isEmpty())
            expectedTitles << alert.declineText;
        // The count is compared first, because the containment loop alone would still pass with
        // extra buttons.
        QCOMPARE(buttonTitles(*box).size(), expectedTitles.size());
        for (const QString& title : expectedTitles)
            QVERIFY(buttonTitles(*box).contains(title));

        QAbstractButton* button = buttonTitled(*box, press);
        // A press that names no button is allowed only for the two key names.
        QVERIFY(button || press == "Return" || press == "Escape");
        // Answered as a person's press arrives, from the running event loop: the box closed there is
        // deleted before anything queued to it is delivered.
        bool pressed = false;
        // The box is the timer's context, so if the box is destroyed first, the lambda never runs
        // and pressed stays false, which the check after the wait catches.
        QTimer::singleShot(0, box, [&] {
            if (button) {
                QTest::mouseClick(button, Qt::LeftButton);
                pressed = true;
            } else {
                pressed = test::pressOnModal(press == "Return" ? Qt::Key_Return : Qt::Key_Escape);
            }
        });
        // Retries while events are processed, which lets the zero timer fire and the press resolve
        // the task.
        MV_TRY_VERIFY(answer.isReady());
        QVERIFY(pressed);
        // The task is already ready here, so waitFor returns its stored answer without waiting
        // further.
        QCOMPARE(QCoro::waitFor(answer), accepted);
        MV_TRY_VERIFY(!box);
    }

    // Every line of an alert is shown whole, the heading too: a text too long for one line wraps.
    void textsAreShownWhole_data()
    {
        QTest::addColumn<Alert>("alert");
        QTest::newRow("heading and text") << Alert { .text = "Marrowvale is updated by your package manager.",
            .informativeText = "New versions arrive with your system's updates. Use your "
                               "distribution's software updater or package manager to install them." };
        QTest::newRow("heading alone") << notice;
        QTest::newRow("long heading")
            << Alert { .text = "The configuration could not be saved because the disk that holds your home "
                               "folder has no room left for it.",
                   .informativeText = "Free some room, then change any setting to save again." };
        QTest::newRow("question") << question;
    }
    void textsAreShownWhole()
    {
        QFETCH(Alert, alert);
        const QPointer<QMessageBox> box = showAlert(nullptr, alert);
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // Delivers pending layout events so the label geometry measured below has settled.
        QCoreApplication::sendPostedEvents();
        int shown = 0;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++shown;
            // A wrapping label is judged by the height it needs at its current width, and a
            // non-wrapping one by its full size hint.
            const QSize needed = label->wordWrap()
                ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                : label->sizeHint();
            QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                qPrintable(QStringLiteral("\"%1\" needs %2 × %3, has %4 × %5")
                               .arg(label->text())
                               .arg(needed.width())
                               .arg(needed.height())
                               .arg(label->width())
                               .arg(label->height())));
        }
        // Only the heading, plus the informative text when there is one, may show text; any other
        // visible text label raises the count and fails.
        QCOMPARE(shown, alert.informativeText.isEmpty() ? 1 : 2);
        // Spaces in the data tag become hyphens, so the row "long heading" saves as
        // "alert-long-heading".
        test::saveLightAndDark(
            *box, QStringLiteral("alert-") + QString(QTest::currentDataTag()).replace(' ', '-'));
        // Closing through the default button deletes the box before the next row opens another.
        box->defaultButton()->click();
        MV_TRY_VERIFY(!box);
    }

    // Over a window the alert belongs to that window and blocks only it.
    void alertOverAWindowIsModalToIt()
    {
        QWidget window;
        window.show();
        const QPointer<QMessageBox> box
            = showAlert(&window, { .title = "Restore cannot start", .text = "x" });
        QCOMPARE(box->parentWidget(), &window);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), "Restore cannot start");
        box->defaultButton()->click();
        MV_TRY_VERIFY(!box);
    }
};

MV_UI_TEST_MAIN(tst_Alerts)
#include "tst_Alerts.moc"

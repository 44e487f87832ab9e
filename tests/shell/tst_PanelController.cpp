/*
 * Checks how PanelController moves the panel through its four states (hidden, showing, shown,
 * hiding) and where it places the panel on screen. Each test builds its own controller over one
 * app-state context, made once with a single job, and one manual clock shared by all tests. Calls
 * are made, then the test waits for the state to settle. Focus loss, key presses and clicks are
 * simulated to show which of them hide the panel. main writes an offscreen screen layout of two
 * screens before QApplication exists, so the placement checks run on fixed geometry.
 */
#include "shell/AlertPresenter.h"
#include "shell/MenuBarPanel.h"
#include "shell/PanelController.h"
#include "shell/PanelRootView.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/UiTestMain.h"
#include "ui/models/shared/JobActions.h"

#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include <unistd.h>

using namespace mv;
using State = PanelController::State;

namespace {

// Bound for every settlesIn wait; if the state is not reached by then the check fails instead of
// hanging.
constexpr int stateTimeoutMs = 10'000;

// A window of ours that is not the panel, noting the keys that reach it.
class OtherWindow : public QWidget {
public:
    // Keys in arrival order, so a test can tell whether the panel kept an Escape from reaching
    // this window.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

} // namespace

class tst_PanelController : public QObject {
    Q_OBJECT

    std::optional<test::AppStateHarness> m_hub;
    // The reopen guard is timed by this clock, so only advance() moves it, and it keeps its time
    // from one test function to the next.
    test::ManualClock m_clock;

    bool settlesIn(PanelController& panel, State state)
    {
        // qWaitFor runs the event loop while polling, which is what lets the show and hide
        // animations progress and finish.
        return QTest::qWaitFor([&] { return panel.state() == state; }, stateTimeoutMs);
    }
    // The default anchor sits near the top right of the wide primary screen.
    bool showAndSettle(PanelController& panel, std::optional<QPoint> anchor = QPoint(1800, 12))
    {
        panel.showPanel(anchor);
        return settlesIn(panel, State::shown);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_hub.emplace();
        m_hub->addJob("Docs", { { "ssd", BackupMode::incremental } });
        m_hub->build();
        // These hold only if the offscreen platform read the config file written in main; the
        // placement rows assume this layout.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    }

    // Calls during an animation change nothing: a second show, a hide while showing, a show while hiding.
    void callsDuringAnAnimationAreIgnored()
    {
        PanelController panel(m_hub->context(), m_clock);
        QCOMPARE(panel.state(), State::hidden);
        panel.showPanel(QPoint(1800, 12));
        QCOMPARE(panel.state(), State::showing);
        QVERIFY(panel.isPanelVisible());
        QVERIFY(panel.root().isVisible());
        // Both calls are dropped: the later x check gives 1460, from anchor 1800 (1800 - 226 =
        // 1574, clamped to 1920 - 8 - 452), not from 300.
        panel.showPanel(QPoint(300, 12));
        panel.hidePanel();
        QCOMPARE(panel.state(), State::showing);
        QVERIFY(settlesIn(panel, State::shown));
        QCOMPARE(panel.root().x(), 1920 - 8 - 452);
        QCOMPARE(panel.root().windowOpacity(), 1.0);

        panel.hidePanel();
        QCOMPARE(panel.state(), State::hiding);
        // isPanelVisible turns false as soon as hiding starts, while the root window stays visible
        // until the hide finishes.
        QVERIFY(!panel.isPanelVisible());
        panel.showPanel(QPoint(1800, 12));
        QCOMPARE(panel.state(), State::hiding);
        QVERIFY(settlesIn(panel, State::hidden));
        QVERIFY(!panel.root().isVisible());

        // A show after the hide settles works, so the show refused during hiding left nothing
        // queued.
        QVERIFY(showAndSettle(panel));
    }

    // The dashboard opening during the show animation still hides the panel, once the animation ends.
    void dismissDuringShowHidesAfterIt()
    {
        PanelController panel(m_hub->context(), m_clock);
        QList<State> states;
        connect(&panel, &PanelController::stateChanged, this, [&](State state) { states.append(state); });
        panel.showPanel(QPoint(1800, 12));
        panel.dismissPanel();
        QCOMPARE(panel.state(), State::showing);
        QVERIFY(settlesIn(panel, State::hidden));
        // Each state appears once: the dismiss waits until shown is reached and only then starts
        // the hide.
        QCOMPARE(states, (QList { State::showing, State::shown, State::hiding, State::hidden }));

        QVERIFY(showAndSettle(panel));
        panel.dismissPanel();
        // Once the panel is shown, a dismiss starts hiding at once.
        QCOMPARE(panel.state(), State::hiding);
    }

    // Escape hides the panel and reaches nothing else; a click in another of our windows hides it, one in
    // the panel or in its own dialog does not.
    void escapeAndClicks()
    {
        PanelController panel(m_hub->context(), m_clock);
        // With the panel root as host, the alert dialog raised below counts as the panel's own
        // window.
        AlertPresenter alerts(m_hub->context());
        alerts.addHost(&panel.root());
        OtherWindow other;
        // Placed well left of the panel, which stands from x 1460, so clicks and keys land in this
        // window alone.
        other.setGeometry(100, 300, 200, 100);
        other.show();

        QVERIFY(showAndSettle(panel));
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(panel.state(), State::hiding);
        // The Escape hid the panel and was not delivered to the other window.
        QVERIFY(other.keys.isEmpty());
        QVERIFY(settlesIn(panel, State::hidden));
        QTest::keyClick(&other, Qt::Key_Escape);
        // With the panel hidden, Escape is no longer taken and reaches the window.
        QCOMPARE(other.keys, QList { int(Qt::Key_Escape) });

        QVERIFY(showAndSettle(panel));
        QTest::mouseClick(&panel.root(), Qt::LeftButton, {}, QPoint(200, 30));
        QCOMPARE(panel.state(), State::shown);

        // Marking the job for deletion makes a modal message box appear; clicking in it and
        // closing it with Escape must leave the panel shown.
        m_hub->context().jobs.setPendingDeletion(m_hub->store.config().jobs.first());
        auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        MV_TRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(panel.state(), State::shown);
        // The job list still holds its one job after the dialog is closed with Escape.
        QCOMPARE(m_hub->store.config().jobs.size(), 1);

        // A right-button click in another window hides the panel as well.
        QTest::mouseClick(&other, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(panel.state(), State::hiding);
        QVERIFY(settlesIn(panel, State::hidden));
    }

    // Losing focus hides the panel; the tray click that caused it (within 300 ms and 70 px) does not reopen
    // it, a later or farther one does.
    void focusLossAndTheClickThatCausedIt()
    {
        PanelController panel(m_hub->context(), m_clock);
        // The cursor is 5 px right of and 2 px above the anchor used below, well within the 70 px
        // of the test's comment.
        QCursor::setPos(QPoint(1805, 10));
        QVERIFY(showAndSettle(panel));
        // The application turning inactive stands for the panel losing focus.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(settlesIn(panel, State::hidden));
        // 250 ms is under the 300 ms guard, so the next show is taken as the click that caused the
        // hide and is refused.
        m_clock.advance(std::chrono::milliseconds(250));
        panel.showPanel(QPoint(1800, 12));
        QCOMPARE(panel.state(), State::hidden);
        // Only once: the next click is a new one.
        QVERIFY(showAndSettle(panel));

        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(settlesIn(panel, State::hidden));
        // One millisecond past the guard time, a show counts as a new click.
        m_clock.advance(PanelController::reopenGuardTime + std::chrono::milliseconds(1));
        QVERIFY(showAndSettle(panel));

        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(settlesIn(panel, State::hidden));
        // Moving the anchor left by the guard distance makes a show straight after the hide count
        // as a new click.
        QVERIFY(showAndSettle(panel, QPoint(1800 - PanelController::reopenGuardDistance, 12)));
    }

    void notShownWhileTheIconIsHidden()
    {
        PanelController panel(m_hub->context(), m_clock);
        bool hidden = true;
        // While this returns true, showPanel leaves the panel hidden.
        panel.isStatusItemHidden = [&] { return hidden; };
        panel.showPanel(QPoint(1800, 12));
        QCOMPARE(panel.state(), State::hidden);
        hidden = false;
        QVERIFY(showAndSettle(panel));
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<QPoint>>("anchor");
        QTest::addColumn<std::optional<QRect>>("tray");
        QTest::addColumn<QRect>("expected");
        // Every row expects the same 452 × 652 window. Horizontally it is centred on the anchor
        // (half width 226) and kept 8 px inside the screen, so anchor 1900 gives 1674, clamped to
        // 1460.
        const auto frame = [](int x, int y) { return QRect(QPoint(x, y), QSize(452, 652)); };
        // The card's top edge 6 px below the screen's top: the window starts 16 - 6 px above it.
        QTest::newRow("near the right edge: 8 px inside")
            << std::optional(QPoint(1900, 12)) << std::optional<QRect>() << frame(1460, -10);
        // 960 - 226 = 734, inside both limits.
        QTest::newRow("centred under the anchor")
            << std::optional(QPoint(960, 12)) << std::optional<QRect>() << frame(734, -10);
        // 10 - 226 would leave the screen, so the left limit of 8 applies.
        QTest::newRow("near the left edge: 8 px inside")
            << std::optional(QPoint(10, 12)) << std::optional<QRect>() << frame(8, -10);
        // The tray rect's centre is 788 + 12 = 800, and 800 - 226 = 574.
        QTest::newRow("no anchor: under the tray the owner knows")
            << std::optional<QPoint>() << std::optional(QRect(788, 0, 24, 24)) << frame(574, -10);
        // A zero-width tray rect is not used, and the panel lands where it would with no anchor at
        // all.
        QTest::newRow("no anchor, a tray without width: max x - 60")
            << std::optional<QPoint>() << std::optional(QRect(788, 0, 0, 24)) << frame(1920 - 8 - 452, -10);
        QTest::newRow("no anchor, a tray at the left edge: max x - 60")
            << std::optional<QPoint>() << std::optional(QRect(-30, 0, 24, 24)) << frame(1920 - 8 - 452, -10);
        QTest::newRow("no anchor at all: max x - 60")
            << std::optional<QPoint>() << std::optional<QRect>() << frame(1920 - 8 - 452, -10);
        // 2320 - 8 - 452: the right edge wins and the left one leaves the screen.
        QTest::newRow("a screen narrower than the panel")
            << std::optional(QPoint(2100, 12)) << std::optional<QRect>() << frame(1860, -10);
        // Card bottom 6 px above the screen bottom, window 16 px below the card: 1080 - 6 + 16 -
        // 652 = 438.
        QTest::newRow("a tray at the bottom opens upward") << std::optional(
            QPoint(1800, 1070)) << std::optional<QRect>() << frame(1460, 1080 - 6 + 16 - 652);
        // The narrow screen's bottom is 800, giving y 158; x is 2300 - 226 = 2074, clamped to
        // 1860.
        QTest::newRow("a tray at the bottom of the narrow screen")
            << std::optional(QPoint(2300, 790)) << std::optional<QRect>() << frame(1860, 800 - 6 + 16 - 652);
    }

    // Where the panel stands once shown, on the configured screens: 1920×1080 and, right of it, 400×800.
    void placement()
    {
        QFETCH(std::optional<QPoint>, anchor);
        QFETCH(std::optional<QRect>, tray);
        QFETCH(QRect, expected);
        PanelController panel(m_hub->context(), m_clock);
        // Only rows with a tray install a provider; the others keep the controller's own.
        if (tray)
            panel.anchorProvider = [tray] { return tray; };
        QVERIFY(showAndSettle(panel, anchor));
        QCOMPARE(panel.root().geometry(), expected);
    }
};

int main(int argc, char** argv)
{
    test::prepareUiTest(test::Motion::reduced);
    // Two screens side by side: a wide primary one and one narrower than the panel.
    const QString config
        = QDir::temp().filePath(QStringLiteral("marrowvale-panel-screens-%1.json").arg(::getpid()));
    QFile file(config);
    // Fails the run before Qt starts if the layout cannot be written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(R"({"screens": [
        {"name": "a-wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "b-narrow", "x": 1920, "y": 0, "width": 400, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Must be set before QApplication is built, because the platform plugin and its screens are
    // chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    int result = 0;
    {
        // The inner scope destroys the application before the config file is removed.
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        tst_PanelController test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    // The temporary layout is removed after the application is gone.
    QFile::remove(config);
    return result;
}

#include "tst_PanelController.moc"

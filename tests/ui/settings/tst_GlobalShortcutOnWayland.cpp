#include "ShortcutSettingFixture.h"
#include "support/ui/WestonDisplay.h"
#include "ui/models/shared/ProgramRequests.h"

#include <QApplication>
#include <QtTest>

using namespace mv;
using mv::test::ShortcutSettingFixture;

namespace {

const QString waylandReason
    = "Wayland sessions do not let a program take a key from every app. It stays on for your X11 sessions.";
const QString waylandDetail = "Ctrl+Alt+Super+B does not work in this session. " + waylandReason;

} // namespace

// The program in a real Wayland session (weston, headless), where no program may take a key from all others.
class tst_GlobalShortcutOnWayland : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), "wayland"); }

    // Turned on here, the switch stays on and says why the key does nothing in this session.
    void switchSaysWhyTheShortcutCannotWork()
    {
        ShortcutSettingFixture f;
        QCOMPARE(f.detail(), test::workingShortcutDetail);

        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(f.stored());
        QVERIFY(f.toggle()->isChecked());
        QCOMPARE(f.detail(), waylandDetail);

        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(!f.stored());
        QCOMPARE(f.detail(), test::workingShortcutDetail);
    }

    // Stored on from an X11 session, the setting is kept through a Wayland one, told from the start.
    void storedSettingIsKeptForAnX11Session()
    {
        ShortcutSettingFixture f([](AppSettings& s) { s.globalShortcutEnabled = true; });
        QVERIFY(f.toggle()->isChecked());
        QCOMPARE(f.detail(), waylandDetail);
        QVERIFY(f.stored());
        QCOMPARE(f.hub.context().requests.shortcutProblem(), std::optional(waylandReason));
    }
};

int main(int argc, char** argv)
{
    mv::test::WestonDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "tst_GlobalShortcutOnWayland: weston could not be started\n");
        return 1;
    }
    QApplication app(argc, argv);
    tst_GlobalShortcutOnWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GlobalShortcutOnWayland.moc"

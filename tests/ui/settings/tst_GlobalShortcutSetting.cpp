#include "ShortcutSettingFixture.h"
#include "support/ui/XvfbDisplay.h"

#include <QApplication>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <utility>

using namespace mv;
using mv::test::ShortcutSettingFixture;

namespace {

bool refused = false;

int noteRefusal(Display*, XErrorEvent* error)
{
    refused = refused || error->error_code == BadAccess;
    return 0;
}

// Whether another program could take Ctrl+Alt+Super+B now: the server refuses a second grab of a held key.
bool othersCanGrabTheShortcut()
{
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const KeyCode key = XKeysymToKeycode(other, XK_b);
    const unsigned modifiers = ControlMask | Mod1Mask | Mod4Mask;
    refused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XGrabKey(other, key, modifiers, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);
    return !refused;
}

// Another program holding Ctrl+Alt+Super+B, for as long as it lives.
class OtherHolder {
public:
    OtherHolder()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        XGrabKey(m_display, XKeysymToKeycode(m_display, XK_b), ControlMask | Mod1Mask | Mod4Mask,
            DefaultRootWindow(m_display), True, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
    }
    ~OtherHolder() { release(); }
    bool holds() const { return m_display != nullptr; }
    // Lets go, and waits until the server has taken it.
    void release()
    {
        if (!m_display)
            return;
        XUngrabKey(m_display, XKeysymToKeycode(m_display, XK_b), ControlMask | Mod1Mask | Mod4Mask,
            DefaultRootWindow(m_display));
        XSync(m_display, False);
        XCloseDisplay(std::exchange(m_display, nullptr));
    }

private:
    Display* m_display;
};

} // namespace

class tst_GlobalShortcutSetting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The settings switch only writes the setting; the tray follows it by grabbing the key, and releasing it
    // when it is turned off.
    void switchGrabsAndReleasesTheKey()
    {
        ShortcutSettingFixture f;
        QVERIFY(othersCanGrabTheShortcut());

        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(f.stored());
        QVERIFY(!othersCanGrabTheShortcut());

        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(!f.stored());
        QVERIFY(othersCanGrabTheShortcut());
    }

    // A key another program holds cannot be taken: the switch stays on as chosen, and its detail says why
    // the shortcut does not work, until it does.
    void aHeldKeyIsToldWhereTheSwitchStands()
    {
        ShortcutSettingFixture f;
        QCOMPARE(f.detail(), test::workingShortcutDetail);

        OtherHolder other;
        QVERIFY(other.holds());
        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(f.stored());
        QVERIFY(f.toggle()->isChecked());
        QCOMPARE(f.detail(),
            "Ctrl+Alt+Super+B does not work in this session. Another program holds Ctrl+Alt+Super+B. "
            "Quit it, then turn the switch off and on again.");

        other.release();
        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QCOMPARE(f.detail(), test::workingShortcutDetail);
        QTest::mouseClick(f.toggle(), Qt::LeftButton);
        QVERIFY(!othersCanGrabTheShortcut());
        QCOMPARE(f.detail(), test::workingShortcutDetail);
    }
};

int main(int argc, char** argv)
{
    mv::test::XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "tst_GlobalShortcutSetting: Xvfb could not be started\n");
        return 1;
    }
    QApplication app(argc, argv);
    tst_GlobalShortcutSetting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GlobalShortcutSetting.moc"
